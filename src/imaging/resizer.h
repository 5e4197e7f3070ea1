#pragma once
// Streaming separable triangle filter: rows go in top to bottom, the output
// is built as soon as the input rows it needs have arrived, so only a window
// of horizontally filtered rows is kept.
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace bx::img::detail {

class TriangleResizer {
 public:
  TriangleResizer(Size src, Size dst);
  // One RGBA row of src.width pixels.
  void push_row(const uint8_t* rgba);
  // Every source row must have been pushed.
  Image finish();

 private:
  struct Taps {
    std::vector<uint32_t> first;   // first source index per output index
    std::vector<uint32_t> count;   // number of taps per output index
    std::vector<uint32_t> offset;  // into weights
    std::vector<float> weights;
    uint32_t max_count = 0;
  };
  static Taps make_taps(uint32_t src, uint32_t dst);
  void emit_ready_rows();

  Size src_, dst_;
  Taps htaps_, vtaps_;
  std::vector<float> premul_;  // one source row, premultiplied
  std::vector<float> ring_;    // horizontally filtered rows, max vertical taps of them
  std::vector<float> acc_;     // one output row being summed
  uint32_t ring_rows_ = 0;
  uint32_t rows_in_ = 0;
  uint32_t rows_out_ = 0;
  Image out_;
};

}  // namespace bx::img::detail
