/*
 * The constructor copies any old value before setting the new one. The destructor then puts the
 * copy back, or unsets the variable when there was none.
 */
#include "scoped_env.h"

#include <cstdlib>

namespace slidora::test {

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
        saved_ = old;
    set(value);
}

ScopedEnv::~ScopedEnv() {
    set(saved_ ? saved_->c_str() : nullptr);
}

void ScopedEnv::set(const char* value) const {
    if (value)
        ::setenv(name_.c_str(), value, 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace slidora::test
