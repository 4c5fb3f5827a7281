#pragma once

namespace lantira {

// Registers the pictures compiled into the program (banner, icons); safe to call repeatedly.
// Needed because the resources live in a static library, which the linker may otherwise drop.
void ensureResources();

} // namespace lantira
