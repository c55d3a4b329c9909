#pragma once
// Told which letter of an alphabet ruler lies under the stylus.

#include "runtime/String.h"

class AlphabetRuler;

struct RulerEvent {
    // The letter's place in the whole letter list (not only among the letters shown).
    int index { 0 };
    String letter;
    // The ruler button is held (by the pen or its key).
    bool button_pressed { false };
    // The stylus is down: false for the event that ends a press.
    bool pen_down { false };
};

class RulerListener {
public:
    virtual ~RulerListener() = default;
    virtual void on_ruler(AlphabetRuler& ruler, const RulerEvent& event) = 0;
};
