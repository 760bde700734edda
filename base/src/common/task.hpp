// Tasks: work that can wait without holding a thread.
//
// A `Task<T>` is a coroutine that produces a T. It starts only when it is awaited
// (`co_await task`) or handed to `start_task`, and it resumes its awaiter when it ends (by
// symmetric transfer, so long chains never grow the stack). A task suspends only where it
// awaits something that answers later from another thread, such as a node request queued in
// the scheduler; everything between two such points runs on one thread, as plain code.
//
// Every task started by `start_task` carries a `TaskContext`, handed down to every task it
// awaits: where a task that waited is resumed (`resume`, for instance a worker pool, so the
// thread that answered the wait is not taken for the rest of the work), and the session
// generation in which the call was asked, so that a wait can refuse work of an earlier
// wallet session. The context lives as long as the outermost task.
//
// An exception that leaves a task is kept and thrown again to its awaiter; `start_task`
// hands it to its completion as an `std::exception_ptr`, never past it.
//
// Rules for task functions: co_await a task where it is made (`auto x = co_await f(...);`),
// never keep it for later, since its reference parameters point into the caller's frame.
#pragma once

#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

struct TaskContext {
  // Runs a resumption; empty: the task resumes on the thread that ended its wait.
  std::function<void(std::function<void()>)> resume;
  // The wallet session generation when the call was asked, if known.
  std::optional<std::uint64_t> session_generation;
};

// What every task's promise shares: the context handed down and the awaiter to resume.
class TaskPromiseBase {
 public:
  const TaskContext* context() const noexcept { return context_; }
  void set_context(const TaskContext* context) noexcept { context_ = context; }

 protected:
  friend struct TaskFinalAwaiter;
  template <class T>
  friend class Task;

  std::coroutine_handle<> continuation_;
  const TaskContext* context_ = nullptr;
  std::exception_ptr error_;
};

struct TaskFinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class Promise>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> ending) const noexcept {
    std::coroutine_handle<> next = ending.promise().continuation_;
    return next ? next : std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

// The context of the task that awaits, when it is one of ours.
template <class Promise>
const TaskContext* awaiting_task_context(std::coroutine_handle<Promise> awaiting) noexcept {
  if constexpr (std::is_base_of_v<TaskPromiseBase, Promise>) {
    return awaiting.promise().context();
  } else {
    return nullptr;
  }
}

template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : TaskPromiseBase {
    std::optional<T> value;

    Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    TaskFinalAwaiter final_suspend() const noexcept { return {}; }
    void return_value(T result) { value.emplace(std::move(result)); }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  class Awaiter {
   public:
    explicit Awaiter(std::coroutine_handle<promise_type> task) noexcept : task_(task) {}
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> awaiting) noexcept {
      task_.promise().continuation_ = awaiting;
      if (const TaskContext* context = awaiting_task_context(awaiting)) task_.promise().set_context(context);
      return task_;
    }
    T await_resume() {
      if (task_.promise().error_) std::rethrow_exception(task_.promise().error_);
      return std::move(*task_.promise().value);
    }

   private:
    std::coroutine_handle<promise_type> task_;
  };

  Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

  // For `start_task`: the context the task and everything it awaits will see.
  void set_context(const TaskContext* context) noexcept { handle_.promise().set_context(context); }

 private:
  explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

  std::coroutine_handle<promise_type> handle_;
};

template <class T>
struct is_task : std::false_type {};
template <class T>
struct is_task<Task<T>> : std::true_type {};
template <class T>
inline constexpr bool is_task_v = is_task<std::remove_cvref_t<T>>::value;


// Awaits `work()`, a function that blocks (a dialog, a child process), run where the task's
// context runs resumptions; the task goes on there. Without such a place it runs on the
// awaiting thread. An exception from `work` is thrown to the awaiter.
template <class Work>
class [[nodiscard]] BlockingWork {
 public:
  using Value = std::invoke_result_t<Work&>;

  explicit BlockingWork(Work work) : work_(std::move(work)) {}

  bool await_ready() const noexcept { return false; }
  template <class Promise>
  bool await_suspend(std::coroutine_handle<Promise> awaiting) {
    const TaskContext* context = awaiting_task_context(awaiting);
    if (context != nullptr && context->resume) {
      try {
        context->resume([this, awaiting] {
          run();
          awaiting.resume();
        });
        return true;
      } catch (...) {
        // Nowhere to run it: it runs here.
      }
    }
    run();
    return false;
  }
  Value await_resume() {
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 private:
  void run() noexcept {
    try {
      value_.emplace(work_());
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  Work work_;
  std::optional<Value> value_;
  std::exception_ptr error_;
};

template <class Work>
BlockingWork<Work> run_blocking_work(Work work) {
  return BlockingWork<Work>(std::move(work));
}

namespace task_detail {

// A coroutine that runs at once and frees itself when it ends.
struct Detached {
  struct promise_type : TaskPromiseBase {
    Detached get_return_object() const noexcept { return {}; }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept {}  // the body below catches everything
  };
};

template <class T, class Done>
Detached run_detached(Task<T> task, std::shared_ptr<const TaskContext> context, Done done) {
  task.set_context(context.get());
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  try {
    done(std::move(value), error);
  } catch (...) {
    // The completion is the caller's answer; there is nobody left to tell.
  }
}

}  // namespace task_detail

// Starts `task` on the calling thread; it runs until its first wait, or to its end. When it
// ends, `done(std::optional<T> value, std::exception_ptr error)` is called on the thread
// that ran its last part: exactly one of the two is set.
template <class T, class Done>
void start_task(Task<T> task, TaskContext context, Done done) {
  task_detail::run_detached(std::move(task), std::make_shared<const TaskContext>(std::move(context)),
                            std::move(done));
}

// Runs `task` and waits on the calling thread for its value (tests, benchmarks and callers
// outside any task). An exception from the task is thrown here.
template <class T>
T wait_for_task(Task<T> task, TaskContext context = {}) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  start_task(std::move(task), std::move(context), [outcome](std::optional<T> value, std::exception_ptr error) {
    std::lock_guard lock(outcome->mutex);
    outcome->value = std::move(value);
    outcome->error = error;
    outcome->finished = true;
    outcome->ended.notify_all();
  });
  std::unique_lock lock(outcome->mutex);
  outcome->ended.wait(lock, [&] { return outcome->finished; });
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(*outcome->value);
}

}  // namespace qv
