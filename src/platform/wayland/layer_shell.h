// The layer shell's generated header, which names a parameter "namespace":
// renamed for C++ while it is read.
#pragma once

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
