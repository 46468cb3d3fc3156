// The layer shell's generated header, which names a parameter "namespace":
// renamed for C++ while it is read (what it includes, read before).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/wayland/client.h"

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
