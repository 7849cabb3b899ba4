// Puts a board layout with a chosen UpdateMask in ActiveLayout for one test.
#pragma once

#include <cstdint>

#include "flash/layout.h"

// The mask of the build's board (key 7): no TV configuration, slave chip present.
inline constexpr uint32_t kKey7Mask = 0x27ff;

class ScopedLayout {
  public:
    explicit ScopedLayout(uint32_t mask) : saved_(ActiveLayout) {
        layout_.FlashType = FLASH_NAND;
        layout_.UpdateMask = mask;
        ActiveLayout = &layout_;
    }
    ~ScopedLayout() { ActiveLayout = saved_; }
    ScopedLayout(const ScopedLayout&) = delete;
    ScopedLayout& operator=(const ScopedLayout&) = delete;

  private:
    BOARD_LAYOUT_S layout_{};
    const BOARD_LAYOUT_S* saved_;
};
