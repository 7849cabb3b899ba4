// Turns the progress lines the MTD applets print (flashcp's "Erasing block", "Writing kb",
// "Verifying kb"; flash_eraseall's "Erasing ... complete.") into status reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class WriterProgress {
  public:
    // `imageBytes`: the image's length; `eraseBytes`: the partition flash_eraseall clears.
    WriterProgress(uint64_t imageBytes, uint64_t eraseBytes, uint32_t attempt)
        : image_(imageBytes), erase_(eraseBytes), attempt_(attempt) {}
    // Output as it comes: a line counts once the next one (or a line end) starts.
    void Feed(std::string_view output);

  private:
    void Line(const std::string& line) const;

    uint64_t image_;
    uint64_t erase_;
    uint32_t attempt_;
    std::string pending_;
};
