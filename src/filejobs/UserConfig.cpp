// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserConfig.h"

#include "FileSystem.h"
#include "UserMappings.h"

#include <cstdlib>

namespace korvane {

// The variable is used only when it is set and starts with '/', so an unset, empty or relative
// value falls back to ~/.config under the home folder.
std::string userConfigFolder()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else
        config = fso::joinPath(fso::homeFolder(), ".config");
    return fso::joinPath(config, "Korvane/Korvane");
}

std::string userMappingsPath()
{
    return fso::joinPath(userConfigFolder(), UserMappings::FileName);
}

std::shared_ptr<const UserMappings> loadUserMappings(const std::string& named, std::string* error)
{
    auto mappings = std::make_shared<UserMappings>();
    // An empty name looks in userConfigFolder(); any other name is read as given.
    const bool loaded = named.empty() ? UserMappings::loadFromFolder(userConfigFolder(), *mappings, error)
                                      : UserMappings::load(named, *mappings, error);
    // On a failed load the partly filled mappings are dropped and the caller gets nullptr.
    return loaded ? mappings : nullptr;
}

} // namespace korvane
