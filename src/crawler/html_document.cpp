#include "crawler/html_document.hpp"

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "crawler/html_tag_scanner.hpp"

namespace zelqor::crawler {
namespace {

// Gumbo's structures hold pointers, sizes and enums; nothing needs more than pointer alignment.
constexpr std::size_t kAlignment = alignof(void*);
constexpr std::size_t kChunkBytes = 1024 * 1024;
// How many allocations pass between looks at the clock and at the caller's stop.
constexpr unsigned kCheckEvery = 256;
constexpr std::chrono::milliseconds kInterruptInterval{100};
// The thread's processor time takes a system call to read, the monotonic clock does not: the
// time limit is looked at once per this much wall time.
constexpr std::chrono::milliseconds kTimeLimitInterval{5};

std::chrono::nanoseconds thread_processor_time() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

class ParserArena;
// The parse running on this thread, for the abort handler.
thread_local ParserArena* active_parse = nullptr;

// Bump allocation from malloc'd chunks, never freed one by one. Everything the parser allocates
// lives until the arena goes, which also makes the parser's own frees unnecessary.
class ParserArena {
 public:
  explicit ParserArena(const ParseBudget& budget)
      : budget_(budget),
        started_(thread_processor_time()),
        last_interrupt_check_(std::chrono::steady_clock::now() - kInterruptInterval),
        last_time_limit_check_(std::chrono::steady_clock::now() - kTimeLimitInterval) {}
  ~ParserArena() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      std::free(chunks_);
      chunks_ = next;
    }
  }
  ParserArena(const ParserArena&) = delete;
  ParserArena& operator=(const ParserArena&) = delete;

  // Memory for the parser, or null once the parse must end (stop_reason() says why).
  void* take(std::size_t size) noexcept {
    if (++allocations_ % kCheckEvery == 0 && !keep_going()) return nullptr;
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    if (size > free_bytes_) {
      const std::size_t chunk_bytes = std::max(kChunkBytes, size + sizeof(Chunk));
      if (held_bytes_ + chunk_bytes > budget_.memory_bytes) return stop(ParseOutcome::MemoryLimit);
      auto* chunk = static_cast<Chunk*>(std::malloc(chunk_bytes));
      if (chunk == nullptr) return stop(ParseOutcome::MemoryLimit);
      chunk->next = chunks_;
      chunks_ = chunk;
      held_bytes_ += chunk_bytes;
      next_free_ = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
      free_bytes_ = chunk_bytes - sizeof(Chunk);
    }
    void* memory = next_free_;
    next_free_ += size;
    free_bytes_ -= size;
    return memory;
  }

  [[nodiscard]] ParseOutcome stop_reason() const { return stop_reason_; }
  void mark_failed() noexcept { stop_reason_ = ParseOutcome::ParserFailure; }
  sigjmp_buf& abort_point() { return abort_point_; }

 private:
  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
  };

  std::nullptr_t stop(ParseOutcome reason) noexcept {
    stop_reason_ = reason;
    return nullptr;
  }

  bool keep_going() noexcept {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_time_limit_check_ >= kTimeLimitInterval) {
      last_time_limit_check_ = now;
      if (thread_processor_time() - started_ > budget_.processor_time) {
        stop(ParseOutcome::TimeLimit);
        return false;
      }
    }
    if (!budget_.interrupted) return true;
    if (now - last_interrupt_check_ < kInterruptInterval) return true;
    last_interrupt_check_ = now;
    bool interrupted = true;  // a question that fails counts as a stop
    try {
      interrupted = budget_.interrupted();
    } catch (...) {
    }
    if (interrupted) stop(ParseOutcome::Interrupted);
    return !interrupted;
  }

  const ParseBudget budget_;
  const std::chrono::nanoseconds started_;
  std::chrono::steady_clock::time_point last_interrupt_check_;
  std::chrono::steady_clock::time_point last_time_limit_check_;
  unsigned allocations_ = 0;
  Chunk* chunks_ = nullptr;
  char* next_free_ = nullptr;
  std::size_t free_bytes_ = 0;
  std::size_t held_bytes_ = 0;
  ParseOutcome stop_reason_ = ParseOutcome::Parsed;
  sigjmp_buf abort_point_{};
};

namespace {

struct sigaction previous_abort_action {};

// The parser checks its own invariants with assert(), which aborts the whole process on markup
// it mishandles (a few dozen bytes of table, SVG and select tags are enough). An abort raised
// while a parse runs on this thread abandons that parse instead; any other abort goes on as before.
void on_abort(int signal_number) {
  if (ParserArena* arena = active_parse) {
    arena->mark_failed();
    siglongjmp(arena->abort_point(), 1);
  }
  sigaction(SIGABRT, &previous_abort_action, nullptr);
  raise(signal_number);
}

bool install_abort_handler() {
  struct sigaction action {};
  action.sa_handler = &on_abort;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGABRT, &action, &previous_abort_action) == 0;
}

// The parser's allocator. When the arena refuses, the parse is left with a long jump back to
// parse_guarded; this frame and the parser's own frames hold nothing that needs destroying. While
// the arena's own code runs, an abort is not the parser's: it ends the process as usual.
void* allocate(void* arena, std::size_t size) noexcept {
  active_parse = nullptr;
  void* memory = static_cast<ParserArena*>(arena)->take(size);
  if (memory == nullptr) siglongjmp(static_cast<ParserArena*>(arena)->abort_point(), 1);
  active_parse = static_cast<ParserArena*>(arena);
  return memory;
}

void release(void*, void*) noexcept {}

// Kept free of objects with destructors, as a function that a long jump returns into must be.
GumboOutput* parse_guarded(ParserArena& arena, const GumboOptions* options, const char* data, std::size_t size) {
  if (sigsetjmp(arena.abort_point(), 1) != 0) {
    active_parse = nullptr;
    return nullptr;
  }
  active_parse = &arena;
  GumboOutput* output = gumbo_parse_with_options(options, data, size);
  active_parse = nullptr;
  return output;
}

}  // namespace

HtmlDocument::HtmlDocument(std::string_view html, const ParseBudget& budget)
    : arena_(std::make_unique<ParserArena>(budget)) {
  static const bool abort_handler_installed = install_abort_handler();
  (void)abort_handler_installed;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &allocate;
  options.deallocator = &release;
  options.userdata = arena_.get();
  options.max_errors = 0;

  // The parser's own reading of the leading doctype decides quirks mode for the nesting pass.
  bool quirks = true;
  if (const std::size_t doctype_end = leading_doctype_end(html); doctype_end > 0) {
    const GumboOutput* head = parse_guarded(*arena_, &options, html.data(), doctype_end);
    if (head == nullptr) {
      outcome_ = arena_->stop_reason();
      return;
    }
    quirks = head->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
  }
  const std::size_t readable = nesting_bounded_length(html, budget.nesting_levels, quirks);
  nesting_limited_ = readable < html.size();
  output_ = parse_guarded(*arena_, &options, html.data(), readable);
  if (output_ == nullptr) outcome_ = arena_->stop_reason();
}

HtmlDocument::~HtmlDocument() = default;

}  // namespace zelqor::crawler
