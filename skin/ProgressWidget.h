#pragma once
// The progress node (type "progress"): a bar whose line child ("#line") takes the fraction of
// the room its borders leave, on both axes; every other child is laid out as by any node.

#include "skin/Node.h"

class ProgressWidget : public Node {
public:
    void load(Properties& properties, const SkinNode* record) override;
    void layout_horizontal() override;
    void layout_vertical() override;

    double fraction() const { return m_fraction; }
    // 0.0 to 1.0 (clamped); the line is laid out again.
    void set_fraction(double fraction);

    Node* line() const { return m_line; }

private:
    void layout_progress_axis(Axis axis);

    double m_fraction { 0.0 };
    Node* m_line { nullptr };
};
