// Per-thread ChaCha20 generator seeded from the operating system.
#include "random.hpp"

#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common.hpp"

namespace fndsa::detail {

void RandomSource::refill_buffer() {
  refill();
  if (size_ == 0) throw Failure{Error::internal};
}

void RandomSource::fill(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    if (position_ == size_) refill_buffer();
    std::size_t take = size_ - position_;
    if (take > count) take = count;
    std::memcpy(out, buffer_ + position_, take);
    position_ += take;
    out += take;
    count -= take;
  }
}

bool os_random(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    const ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

namespace {

class ChaChaRandom final : public RandomSource {
 public:
  ChaChaRandom() = default;
  ~ChaChaRandom() override {
    EVP_CIPHER_CTX_free(cipher_);
    wipe(key_, sizeof key_);
    wipe(output_, sizeof output_);
  }

 protected:
  void refill() override {
    if (!cipher_) seed(getpid());
    // The keystream of a fresh key with a zero counter: the cipher encrypts zeros.
    static const std::uint8_t zeros[kBlock] = {};
    static const std::uint8_t iv[16] = {};
    int produced = 0;
    if (EVP_EncryptInit_ex(cipher_, chacha20(), nullptr, key_, iv) != 1 ||
        EVP_EncryptUpdate(cipher_, output_, &produced, zeros, static_cast<int>(kBlock)) != 1 ||
        produced != static_cast<int>(kBlock)) {
      throw Failure{Error::random_failed};
    }
    std::memcpy(key_, output_, sizeof key_);
    wipe(output_, sizeof key_);
    buffer_ = output_ + sizeof key_;
    size_ = kBlock - sizeof key_;
    position_ = 0;
  }


 public:
  // A child process after fork() holds a copy of the parent's state: it discards the
  // buffered bytes and draws a fresh key, so parent and child never share output.
  void check_fork() {
    const pid_t pid = getpid();
    if (cipher_ && pid != pid_) {
      seed(pid);
      position_ = size_;
    }
  }

 private:
  static constexpr std::size_t kBlock = 4096 + 32;

  static const EVP_CIPHER* chacha20() {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20", nullptr);
    if (!cipher) throw Failure{Error::random_failed};
    return cipher;
  }

  void seed(pid_t pid) {
    if (!cipher_) {
      cipher_ = EVP_CIPHER_CTX_new();
      if (!cipher_) throw Failure{Error::random_failed};
    }
    if (!os_random(key_, sizeof key_)) throw Failure{Error::random_failed};
    pid_ = pid;
  }

  EVP_CIPHER_CTX* cipher_ = nullptr;
  pid_t pid_ = 0;
  std::uint8_t key_[32] = {};
  std::uint8_t output_[kBlock] = {};
};

}  // namespace

RandomSource& thread_random() {
  thread_local ChaChaRandom generator;
  generator.check_fork();
  return generator;
}

}  // namespace fndsa::detail
