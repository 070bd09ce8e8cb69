// The order in which a replacement reaches the disk, which no kill of the process can show (the
// kernel keeps what was written either way; only a power cut loses what was not flushed). This
// program is linked with fsync and rename wrapped (-Wl,--wrap=fsync,--wrap=rename): each call
// is recorded with the file it names, then carried out.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ReplaceFile.h"

namespace {

// One call on its way to the disk.
struct TCall {
  std::string Name;     // "fsync" or "rename"
  std::string Path;     // the file flushed, or the one renamed
  std::string To;       // where it was renamed to
  bool Folder = false;  // a folder was flushed
  std::string Content;  // what the file flushed held then
};

std::vector<TCall> Calls;
bool Recording = false;

std::string Read(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int __real_fsync(int Fd);
extern "C" int __real_rename(const char* From, const char* To);

extern "C" int __wrap_fsync(int Fd) {
  if (Recording) {
    char path[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), path, sizeof path - 1);
    struct stat status;
    bool folder = fstat(Fd, &status) == 0 && S_ISDIR(status.st_mode);
    std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
    Calls.push_back({"fsync", name, "", folder, folder ? "" : Read(name)});
  }
  return __real_fsync(Fd);
}

extern "C" int __wrap_rename(const char* From, const char* To) {
  if (Recording) Calls.push_back({"rename", From, To, false, ""});
  return __real_rename(From, To);
}

namespace {

class ReplaceOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/foto-replace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // As the kernel names it, which is how the flushed files are named.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(folder, resolved), nullptr);
    FFolder = resolved;
  }
  void TearDown() override {
    Recording = false;
    std::system(("rm -rf '" + FFolder + "'").c_str());
  }
  std::string FFolder;
};

// The new file is flushed, whole, before it is renamed over the old one, and the folder that
// holds the name is flushed after the rename: a power cut leaves the old file or the new one,
// never a name for a file whose content never reached the disk.
TEST_F(ReplaceOrder, TheNewFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
  const struct {
    const char* Name;
    bool Exists;
    bool Link;  // the name is a link to a file in another folder, which is the one replaced
  } cases[] = {{"replaced", true, false}, {"made", false, false}, {"linked", true, true}};
  ASSERT_EQ(mkdir((FFolder + "/elsewhere").c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = FFolder + "/" + c.Name + ".xmp";
    std::string target = c.Link ? FFolder + "/elsewhere/" + c.Name + ".xmp" : path;
    if (c.Exists) std::ofstream(target) << "old";
    if (c.Link) {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    std::string folder = target.substr(0, target.rfind('/'));
    const std::string content = std::string("new content of ") + c.Name;

    Calls.clear();
    Recording = true;
    TReplaceResult result =
        ReplaceFile(path, 0644, [&](const std::string& Temp, std::string& Reason) {
          std::ofstream file(Temp, std::ios::binary | std::ios::trunc);
          file << content;
          file.close();
          if (!file) Reason = "not written";
          return static_cast<bool>(file);
        });
    Recording = false;
    ASSERT_EQ(result.Status, TReplaceStatus::Replaced) << result.Message;
    EXPECT_EQ(Read(path), content);

    // The calls as they came, one line each.
    std::string listing;
    for (const TCall& call : Calls)
      listing += call.Name + " " + call.Path + (call.To.empty() ? "" : " -> " + call.To) + "\n";
    SCOPED_TRACE(listing);
    std::size_t rename = Calls.size();
    for (std::size_t i = 0; i < Calls.size(); ++i)
      if (Calls[i].Name == "rename") {
        ASSERT_EQ(rename, Calls.size()) << "renamed twice";
        rename = i;
      }
    ASSERT_LT(rename, Calls.size()) << "never renamed";
    EXPECT_EQ(Calls[rename].To, target);
    const std::string& temp = Calls[rename].Path;
    EXPECT_EQ(temp.substr(0, temp.rfind('/')), folder);

    bool fileFlushed = false, folderFlushed = false;
    for (std::size_t i = 0; i < Calls.size(); ++i) {
      if (Calls[i].Name != "fsync") continue;
      if (!Calls[i].Folder && Calls[i].Path == temp && i < rename) {
        fileFlushed = true;
        EXPECT_EQ(Calls[i].Content, content) << "flushed before it was written whole";
      }
      if (Calls[i].Folder && Calls[i].Path == folder && i > rename) folderFlushed = true;
    }
    EXPECT_TRUE(fileFlushed) << "the new file is not flushed before the rename";
    EXPECT_TRUE(folderFlushed) << "the folder is not flushed after the rename";
  }
}

}  // namespace
