#pragma once
#include <optional>
#include <string>

// An environment variable that gets back the value it had (or its absence)
// when this goes, whatever the test set it to meanwhile.
class SavedVariable {
public:
    explicit SavedVariable(std::string name);
    ~SavedVariable();
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> value_;
};
