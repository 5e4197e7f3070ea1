#include "exporter/webtoon.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/parallel.h"
#include "imaging/composite.h"

namespace bx::exporter {

namespace fs = std::filesystem;

namespace {

bool is_jpeg_ext(std::string_view ext) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string e = lower(ext);
  return e == "jpg" || e == "jpeg";
}

template <class Sized>
StripLayout layout_of(std::span<const Sized> pages) {
  StripLayout l;
  for (const auto& p : pages) l.width = std::max(l.width, p.width);
  uint64_t y = 0;
  for (const auto& p : pages) {
    l.x.push_back((static_cast<int64_t>(l.width) - static_cast<int64_t>(p.width)) / 2);
    l.y.push_back(y);
    y += p.height;
  }
  l.height = std::max<uint64_t>(1, y);
  return l;
}

struct PageInfo {
  img::Format format = img::Format::png;
  img::Size size;
};

// Everything about a page that holds without decoding pixels: the Base64,
// the format, the decoder's header checks and the size.
PageInfo check_page(const ByteInput& input) {
  std::vector<uint8_t> decoded;
  const std::span<const uint8_t> bytes = input_bytes(input, decoded);
  try {
    auto format = img::format_from_bytes(bytes);
    if (!format) throw ExportError("Image decode failed: the image format could not be determined");
    return {*format, img::check_header(bytes, *format)};
  } catch (const img::ImageError& e) {
    throw ExportError(fmt::format("Image decode failed: {}", e.what()));
  } catch (const std::bad_alloc&) {
    throw ExportError("Image decode failed: out of memory");
  }
}

// Page after page, the first fault in order ending the export: a large
// text's Base64 is decoded on several threads already, and one page's bytes
// at a time is all this holds.
std::vector<PageInfo> check_pages(std::span<const ByteInput> inputs) {
  std::vector<PageInfo> pages;
  pages.reserve(inputs.size());
  for (const auto& input : inputs) pages.push_back(check_page(input));
  return pages;
}

// The folders that creating `dir` adds, deepest first.
std::vector<fs::path> missing_folders(std::string_view dir) {
  std::vector<fs::path> out;
  for (fs::path p(dir); !p.empty() && !path_exists(p); p = p.parent_path()) {
    out.push_back(p);
    if (p == p.parent_path()) break;
  }
  return out;
}

struct PageStopped {};

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Slice files written at once. Each write waits on its fsync; a few at a time
// keep the disk busy without holding many encoded slices.
constexpr unsigned kWrites = 6;

// What a thread of the run takes on.
enum Role : unsigned { kWriting = 1, kEncoding = 2, kDecoding = 4 };

// The streamed export. Pages decode on worker threads row by row, each row
// composited straight into the slice it falls in; a slice is encoded once
// every page it overlaps has handed over its rows. The slices' names are
// resolved one after another in order, and the files written a few at a
// time. Memory holds the slices in flight, never a whole page.
class SliceRun {
 public:
  SliceRun(const WebtoonRequest& req, std::vector<PageInfo> pages)
      : req_(req),
        pages_(std::move(pages)),
        sizes_(sizes_of(pages_)),
        layout_(layout_of<img::Size>(sizes_)),
        s_(std::max(req.slice_height, kWebtoonMinSliceHeight)),
        count_((layout_.height + s_ - 1) / s_),
        jpeg_(is_jpeg_ext(req.ext)),
        quality_(std::clamp<int>(req.jpg_quality, 40, 100)),
        // With a "/" in the extension the names may reach other folders, and
        // one slice's file may be where another's name leads.
        one_write_at_a_time_(req.ext.find('/') != std::string_view::npos),
        span_(widest_span()),
        page_done_(pages_.size(), 0),
        page_fault_(pages_.size()),
        page_end_(pages_.size()) {}

  // The slices written, in order; throws ExportError. A fault found while
  // decoding pixels takes back what this run wrote.
  std::vector<fs::path> run(const std::vector<fs::path>& created_folders) {
    const unsigned want = worker_count(std::max<uint64_t>(pages_.size(), count_));
    window_ = want;
    std::vector<std::jthread> threads;
    size_t helpers = 0;
    try {
      threads.reserve(want + kWrites);
      for (; helpers < want; ++helpers) threads.emplace_back([this] { work(kEncoding | kDecoding); });
      // This thread is a writer too.
      for (unsigned t = 1; t < kWrites; ++t) threads.emplace_back([this] { work(kWriting); });
    } catch (const std::system_error&) {
      // Fewer threads than hoped: this one takes on the rest.
    } catch (const std::bad_alloc&) {
    }
    {
      std::lock_guard lk(m_);
      window_ = std::max<size_t>(1, helpers);
    }
    work(helpers ? kWriting : kWriting | kEncoding | kDecoding);
    threads.clear();

    for (const auto& fault : page_fault_) {
      if (!fault) continue;
      take_back(0, created_folders);
      throw ExportError(*fault);
    }
    if (stop_) {
      // Slices after the one that failed were written only because the writes
      // overlap; the new files among them go again.
      take_back(stop_->first + 1, {});
      throw ExportError(stop_->second);
    }
    std::vector<fs::path> out;
    out.reserve(written_.size());
    for (auto& [index, w] : written_) out.push_back(std::move(w.path));
    return out;
  }

 private:
  struct Slice {
    uint32_t rows = 0;
    size_t pending = 0;    // pages still to hand over their rows
    bool creating = true;  // its pixels are being allocated
    bool no_room = false;
    bool ready = false;  // encoded, or known not to be
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> encoded;
    std::optional<std::string> error;
  };

  struct WriteJob {
    uint64_t index = 0;
    fs::path path;
    bool existed = false;
    bool barrier = false;  // no other name is resolved while it is written
    std::vector<uint8_t> encoded;
  };

  struct Written {
    fs::path path;
    bool existed = false;
  };

  // Takes one page's rows into the slices they fall in.
  class PageRows final : public img::RowReceiver {
   public:
    PageRows(SliceRun& run, size_t page, unsigned roles)
        : run_(run), page_(page), roles_(roles), top_(run.layout_.y[page]) {}
    void start(img::Size size) override {
      if (size != run_.sizes_[page_]) throw img::ImageError("the image's size changed while decoding");
    }
    void row(uint32_t y, const uint8_t* rgba) override {
      if (run_.first_fault_.load(std::memory_order_relaxed) < page_) throw PageStopped{};
      const uint64_t r = top_ + y;
      if (r >= end_) next_slice(r);
      if (pixels_) {
        const size_t at =
            (static_cast<size_t>(r - slice_top_) * run_.layout_.width + static_cast<size_t>(run_.layout_.x[page_])) * 4;
        img::composite_row_over(pixels_ + at, rgba, run_.sizes_[page_].width);
      }
    }
    // After the last row.
    void finish() {
      if (slice_) run_.hand_over(index_, *slice_, roles_);
      slice_ = nullptr;
    }

   private:
    void next_slice(uint64_t r) {
      finish();
      index_ = r / run_.s_;
      slice_top_ = index_ * run_.s_;
      end_ = std::min(slice_top_ + run_.s_, run_.layout_.height);
      slice_ = run_.acquire(page_, index_, roles_);
      pixels_ = slice_ && !slice_->no_room ? slice_->pixels.data() : nullptr;
    }

    SliceRun& run_;
    const size_t page_;
    const unsigned roles_;
    const uint64_t top_;
    uint64_t index_ = 0, slice_top_ = 0, end_ = 0;
    Slice* slice_ = nullptr;
    uint8_t* pixels_ = nullptr;
  };

  static std::vector<img::Size> sizes_of(const std::vector<PageInfo>& pages) {
    std::vector<img::Size> out;
    for (const auto& p : pages) out.push_back(p.size);
    return out;
  }

  uint32_t rows_of(uint64_t index) const {
    return static_cast<uint32_t>(std::min<uint64_t>(s_, layout_.height - index * s_));
  }

  // How many pages have rows in the slice.
  size_t pages_in(uint64_t index) const {
    const uint64_t top = index * s_, bottom = top + rows_of(index);
    const auto first = std::upper_bound(layout_.y.begin(), layout_.y.end(), top) - 1;
    const auto last = std::lower_bound(layout_.y.begin(), layout_.y.end(), bottom);
    return static_cast<size_t>(last - first);
  }

  // Slices made and not yet handed to a writer, past which a page waits for
  // the writes to catch up: room for the slices of every page under way, as
  // the pages after the oldest one fill theirs while it is still written.
  // The oldest unfinished page may make twice as many, so that it always
  // goes on while the later ones wait for it.
  size_t cap() const { return std::min<uint64_t>(window_ * (span_ + 2) + 8, 4096); }

  // The most slices one page has rows in.
  uint64_t widest_span() const {
    uint64_t most = 1;
    for (size_t k = 0; k < sizes_.size(); ++k) {
      const uint64_t top = layout_.y[k], bottom = top + sizes_[k].height;
      most = std::max(most, (bottom - 1) / s_ - top / s_ + 1);
    }
    return most;
  }

  bool pages_finished() const { return in_progress_ == 0 && next_page_ >= page_end_; }

  bool can_resolve() const {
    if (resolving_ || stopped_ || next_resolve_ >= count_ || barrier_ || writes_ >= kWrites) return false;
    if ((one_write_at_a_time_ || resolve_alone_) && writes_ > 0) return false;
    auto it = slices_.find(next_resolve_);
    return it != slices_.end() && it->second.ready;
  }

  bool can_start_page() const { return next_page_ < page_end_ && (stopped_ || next_page_ < oldest_ + window_); }

  // Nothing more for a writer: every name resolved and every file written, or
  // the writes stopped and the pages all checked.
  bool done_writing() const {
    if (resolving_ || writes_ > 0) return false;
    return stopped_ ? pages_finished() : next_resolve_ == count_;
  }

  // One piece of work of the given roles, if there is one.
  bool try_work(std::unique_lock<std::mutex>& lk, unsigned roles) {
    if ((roles & kWriting) && can_resolve()) {
      resolve_next(lk);
      return true;
    }
    if ((roles & kWriting) && !write_queue_.empty()) {
      write_next(lk);
      return true;
    }
    if ((roles & kEncoding) && !encode_queue_.empty()) {
      encode_next(lk);
      return true;
    }
    if ((roles & kDecoding) && can_start_page()) {
      decode_next_page(lk, roles);
      return true;
    }
    return false;
  }

  void work(unsigned roles) {
    std::unique_lock lk(m_);
    for (;;) {
      if (try_work(lk, roles)) continue;
      const bool decoding_done = !(roles & kDecoding) || (pages_finished() && encode_queue_.empty());
      const bool writing_done = !(roles & kWriting) || done_writing();
      if (decoding_done && writing_done) break;
      if (roles & kEncoding) ++idle_;
      cv_.wait(lk);
      if (roles & kEncoding) --idle_;
    }
    cv_.notify_all();
  }

  // Ends the writes at slice `index` with `error`; the pages are still
  // decoded, as a fault in one of them is the answer over any other.
  void stop_at(uint64_t index, std::string error) {
    if (!stop_ || index < stop_->first) stop_.emplace(index, std::move(error));
    stopped_ = true;
  }

  void resolve_next(std::unique_lock<std::mutex>& lk) {
    resolving_ = true;
    const uint64_t i = next_resolve_;
    // No write starts while a name is resolved; none under way means none
    // can change what the look-ups find.
    const bool no_writes = writes_ == 0;
    lk.unlock();
    Resolution r;
    bool existed = false, dangling = false;
    std::optional<std::string> error;
    try {
      r = resolve_export_path(req_.dir, slice_name(req_.base_name, i + 1, req_.ext), req_.strategy);
      if (r.kind == Resolution::Kind::write) {
        existed = path_exists(r.path);
        std::error_code ec;
        // A dangling link: an earlier slice's file may be where it leads.
        dangling = !existed && fs::is_symlink(r.path, ec);
      }
    } catch (const std::bad_alloc&) {
      error = fmt::format("Not enough memory to write slice {}", i + 1);
    } catch (const std::exception& e) {
      error = fmt::format("Write slice failed: {}", e.what());
    }
    lk.lock();
    resolving_ = false;
    cv_.notify_all();
    if (stopped_) return;
    if (error) return stop_at(i, std::move(*error));
    if (dangling && !no_writes) {
      resolve_alone_ = true;  // again once the writes before it are done
      return;
    }
    resolve_alone_ = false;
    auto it = slices_.find(i);
    Slice& slice = it->second;
    if (r.kind == Resolution::Kind::too_many) return stop_at(i, "Too many colliding filenames");
    if (r.kind == Resolution::Kind::write) {
      if (slice.no_room)
        return stop_at(
            i, fmt::format("Not enough memory to compose slice {} ({} x {} pixels)", i + 1, layout_.width, slice.rows));
      if (slice.error) return stop_at(i, *slice.error);
      try {
        write_queue_.push_back({i, std::move(r.path), existed, dangling, std::move(slice.encoded)});
      } catch (const std::bad_alloc&) {
        return stop_at(i, fmt::format("Not enough memory to write slice {}", i + 1));
      }
      ++writes_;
      barrier_ = dangling;
    }
    slices_.erase(it);
    ++next_resolve_;
  }

  void write_next(std::unique_lock<std::mutex>& lk) {
    WriteJob job = std::move(write_queue_.front());
    write_queue_.pop_front();
    lk.unlock();
    std::optional<std::string> error;
    try {
      write_whole_file(job.path, job.encoded, "Write slice failed: ");
    } catch (const ExportError& e) {
      error = e.what();
    } catch (const std::bad_alloc&) {
      error = fmt::format("Not enough memory to write slice {}", job.index + 1);
    } catch (const std::exception& e) {
      error = fmt::format("Write slice failed: {}", e.what());
    }
    std::vector<uint8_t>().swap(job.encoded);
    lk.lock();
    --writes_;
    if (job.barrier) barrier_ = false;
    if (!error) {
      try {
        written_.emplace(job.index, Written{std::move(job.path), job.existed});
      } catch (const std::bad_alloc&) {
        error = fmt::format("Not enough memory to write slice {}", job.index + 1);
      }
    }
    if (error) stop_at(job.index, std::move(*error));
    cv_.notify_all();
  }

  void encode_next(std::unique_lock<std::mutex>& lk) {
    const uint64_t i = encode_queue_.front();
    encode_queue_.pop_front();
    Slice& slice = slices_.at(i);
    img::Image image{layout_.width, slice.rows, 4, std::move(slice.pixels)};
    const bool wanted = !stopped_;
    lk.unlock();
    std::vector<uint8_t> encoded;
    std::optional<std::string> error;
    if (wanted) {
      const char* kind = jpeg_ ? "JPG" : "PNG";
      try {
        encoded = jpeg_ ? img::encode_jpeg(image, quality_) : img::encode_png(image);
      } catch (const img::ImageError& e) {
        error = fmt::format("Webtoon {} encode failed: {}", kind, e.what());
      } catch (const std::bad_alloc&) {
        error = fmt::format("Webtoon {} encode failed: out of memory", kind);
      } catch (const std::exception& e) {
        error = fmt::format("Webtoon {} encode failed: {}", kind, e.what());
      }
    }
    image = {};
    lk.lock();
    slice.encoded = std::move(encoded);
    slice.error = std::move(error);
    slice.ready = true;
    cv_.notify_all();
  }

  void decode_next_page(std::unique_lock<std::mutex>& lk, unsigned roles) {
    const size_t k = next_page_++;
    ++in_progress_;
    lk.unlock();
    std::optional<std::string> fault;
    try {
      std::vector<uint8_t> decoded;
      const std::span<const uint8_t> bytes = input_bytes(req_.pages[k], decoded);
      PageRows rows(*this, k, roles & ~unsigned{kDecoding});
      img::decode_rows(bytes, pages_[k].format, rows);
      rows.finish();
    } catch (const PageStopped&) {
    } catch (const ExportError& e) {
      fault = e.what();
    } catch (const img::ImageError& e) {
      fault = fmt::format("Image decode failed: {}", e.what());
    } catch (const std::bad_alloc&) {
      fault = "Image decode failed: out of memory";
    } catch (const std::exception& e) {
      fault = fmt::format("Image decode failed: {}", e.what());
    }
    lk.lock();
    --in_progress_;
    page_done_[k] = 1;
    while (oldest_ < page_done_.size() && page_done_[oldest_]) ++oldest_;
    if (fault) {
      page_fault_[k] = std::move(fault);
      if (k < first_fault_.load()) first_fault_.store(k);
      // The pages after it need not be decoded; those before it still are,
      // as the first fault in order is the one reported.
      page_end_ = next_page_;
      stopped_ = true;
    }
    cv_.notify_all();
  }

  // The slice for the page's rows, made when the page is the first to need
  // it; null once nothing more is written.
  Slice* acquire(size_t page, uint64_t index, unsigned roles) {
    std::unique_lock lk(m_);
    for (;;) {
      if (stopped_) return nullptr;
      auto it = slices_.find(index);
      if (it != slices_.end()) {
        if (!it->second.creating) return &it->second;
        cv_.wait(lk);
        continue;
      }
      if (slices_.size() < (page == oldest_ ? 2 * cap() : cap())) break;
      if (!try_work(lk, roles)) cv_.wait(lk);
    }
    Slice& slice = slices_[index];
    slice.rows = rows_of(index);
    slice.pending = pages_in(index);
    lk.unlock();
    try {
      // Starts fully transparent black, like the strip.
      slice.pixels.assign(static_cast<size_t>(layout_.width) * slice.rows * 4, 0);
    } catch (const std::bad_alloc&) {
      slice.no_room = true;
    } catch (const std::length_error&) {
      slice.no_room = true;
    }
    lk.lock();
    slice.creating = false;
    cv_.notify_all();
    return &slice;
  }

  // The page is done with the slice: the last page to be makes it ready to encode.
  void hand_over(uint64_t index, Slice& slice, unsigned roles) {
    std::unique_lock lk(m_);
    if (--slice.pending > 0) return;
    if (stopped_ || slice.no_room) {
      std::vector<uint8_t>().swap(slice.pixels);
      slice.ready = true;
      cv_.notify_all();
      return;
    }
    encode_queue_.push_back(index);
    if (idle_ > 0 || !(roles & kEncoding))
      cv_.notify_all();
    else
      encode_next(lk);  // everyone is busy: encoding here keeps finished slices from piling up
  }

  // Removes the slices this run wrote from slice `from` on (through a link,
  // the file it leads to; after the first, only the files it made), then
  // the folders it made when they are empty.
  void take_back(uint64_t from, const std::vector<fs::path>& created_folders) {
    std::error_code ec;
    for (auto it = written_.lower_bound(from); it != written_.end();) {
      if (from > 0 && it->second.existed) {
        ++it;
        continue;
      }
      fs::path target = it->second.path;
      if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = std::move(resolved);
      }
      fs::remove(target, ec);
      it = written_.erase(it);
    }
    for (const auto& folder : created_folders) fs::remove(folder, ec);
  }

  const WebtoonRequest& req_;
  const std::vector<PageInfo> pages_;
  const std::vector<img::Size> sizes_;
  const StripLayout layout_;
  const uint64_t s_;
  const uint64_t count_;
  const bool jpeg_;
  const int quality_;
  const bool one_write_at_a_time_;
  const uint64_t span_;

  std::mutex m_;
  std::condition_variable cv_;
  size_t window_ = 1;  // pages that may be under way from the oldest unfinished one on
  unsigned idle_ = 0;  // decoding threads waiting for work

  std::vector<uint8_t> page_done_;
  std::vector<std::optional<std::string>> page_fault_;
  std::atomic<size_t> first_fault_{kNone};
  size_t next_page_ = 0, page_end_, oldest_ = 0, in_progress_ = 0;

  std::unordered_map<uint64_t, Slice> slices_;
  std::deque<uint64_t> encode_queue_;

  uint64_t next_resolve_ = 0;
  bool resolving_ = false;
  bool resolve_alone_ = false;  // the next name waits for the writes before it
  bool barrier_ = false;        // a write that the next name may depend on
  std::deque<WriteJob> write_queue_;
  unsigned writes_ = 0;   // queued or being written
  bool stopped_ = false;  // nothing more is written; the pages are only decoded
  std::optional<std::pair<uint64_t, std::string>> stop_;
  std::map<uint64_t, Written> written_;
};

}  // namespace

std::string slice_name(std::string_view base_name, uint64_t index, std::string_view ext) {
  return fmt::format("{}_{:03}.{}", base_name, index, ext);
}

StripLayout strip_layout(std::span<const img::Image> pages) { return layout_of(pages); }

img::Image compose_slice(std::span<const img::Image> pages, const StripLayout& layout, uint64_t top, uint32_t rows) {
  img::Image slice;
  slice.width = layout.width;
  slice.height = rows;
  slice.channels = 4;
  // Starts fully transparent black, like the strip.
  slice.pixels.assign(static_cast<size_t>(layout.width) * rows * 4, 0);
  for (size_t k = 0; k < pages.size(); ++k) {
    const uint64_t py = layout.y[k];
    if (py >= top + rows || py + pages[k].height <= top) continue;
    img::composite_over(slice, pages[k], layout.x[k], static_cast<int64_t>(py) - static_cast<int64_t>(top));
  }
  return slice;
}

std::vector<fs::path> run_webtoon_export(const WebtoonRequest& req) {
  std::vector<PageInfo> pages = check_pages(req.pages);
  if (pages.empty()) throw ExportError("No pages provided for Webtoon export");
  const std::vector<fs::path> created = missing_folders(req.dir);
  create_export_dir(req.dir);
  SliceRun run(req, std::move(pages));
  return run.run(created);
}

}  // namespace bx::exporter
