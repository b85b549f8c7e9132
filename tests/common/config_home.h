#pragma once
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "tests/common/saved_variable.h"

// XDG_CONFIG_HOME at a folder of the test's own, with an empty ports folder in
// it, while this lives; the variable's value before comes back when it goes.
class ConfigHome {
public:
    ConfigHome();

    std::filesystem::path Ports() const;
    // Points the port name at a device path, as a user does with ln -sf.
    void Link(const std::string& name, const std::filesystem::path& target) const;

private:
    SavedVariable saved_{"XDG_CONFIG_HOME"};
    QTemporaryDir folder_;
};
