// vek path: where a name lies on this host and what put it there.
#include <algorithm>
#include <ostream>

#include "data/paths.h"
#include "platform/env.h"
#include "platform/files_folder.h"
#include "platform/path_origin.h"
#include "tools/vek_commands.h"

namespace vek::tools {

void AddPathCommands(Registry& registry) {
  registry.commands.push_back(
      {{"path"}, "NAME", "print the system path of NAME (as a databank name), its host path, what mapped it, and where programs keep their own files",
       1, 1, [](CommandContext& c) {
         Env& env = CurrentEnv();
         const std::string path = data::ResolveDatabankPath(c.arguments[0]);
         if (std::find(c.flags.begin(), c.flags.end(), "--host") != c.flags.end()) {
           c.out << env.HostPath(path) << "\n";
           return;
         }
         c.out << "system path: " << path << "\n"
               << "host path:   " << env.HostPath(path) << "\n"
               << "mapped by:   "
               << DescribePathOrigin(path, [&env](const std::string& name) { return env.GetVariable(name); })
               << "\n";
         const FilesFolderChoice files = ChooseFilesFolder(env);
         c.out << "own files:   " << env.HostPath(files.folder) << " (" << files.reason << ")\n";
       },
       "", "cat \"$(vek path --host 'C:\\FileLoc')\"", {{"--host", "print only the host path, on one line"}},
       "for /f \"delims=\" %p in ('vek path --host C:\\FileLoc') do type \"%p\""});
}

}  // namespace vek::tools
