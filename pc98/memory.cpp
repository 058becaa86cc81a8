/*
 * Allocates the whole address space once, at construction, with every byte zero.
 */
#include "pc98/memory.hpp"

namespace pc98 {

Memory::Memory() : bytes_(new uint8_t[kSize]()) {}

}  // namespace pc98
