#pragma once
// The value a picture property yields: a piece of a shared picture with its four corners and
// the scale shift of the skin that produced it.
#include "render/Picture.h"
