/*
 * Copies the variable's value at construction; an empty value is restored as empty, an absent one
 * by unsetenv.
 */
#include "tests/common/saved_variable.h"

#include <cstdlib>
#include <utility>

SavedVariable::SavedVariable(std::string name) : name_(std::move(name))
{
    if (const char* value = std::getenv(name_.c_str()))
        value_ = value;
}

SavedVariable::~SavedVariable()
{
    value_ ? setenv(name_.c_str(), value_->c_str(), 1) : unsetenv(name_.c_str());
}
