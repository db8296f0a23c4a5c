#pragma once

#include <optional>
#include <string>

namespace slidora::test {

// One environment variable set (or, given nullptr, removed) for the object's lifetime; the destructor puts
// back what was there before, a value or nothing, also when a test leaves early. Not for variables read by
// other threads meanwhile: the environment is process-wide.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // A later value (nullptr removes it); the destructor still restores the first one.
    void set(const char* value) const;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace slidora::test
