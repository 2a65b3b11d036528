// The index file as a run reads it: one opening serves every read of it until the index is
// written afresh or the phrase source closes.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace mottario::phrases {

class KeptIndex {
 public:
  KeptIndex() = default;
  KeptIndex(KeptIndex&& other) noexcept;
  KeptIndex& operator=(KeptIndex&& other) noexcept;
  KeptIndex(const KeptIndex&) = delete;
  KeptIndex& operator=(const KeptIndex&) = delete;
  ~KeptIndex() { Release(); }

  // A handle of the index file under name, open for reading: the one kept when it is of that
  // name, else a new opening, kept from now on. kNoHandle, with the error pending, when the
  // file does not open.
  platform::Files::Handle Open(platform::FileHandles& files, std::string_view name);
  // Keeps `handle`, an opening of the index file under name that the caller hands over (the
  // index just written), for the next Open of that name.
  void Adopt(platform::FileHandles& files, std::string_view name, platform::Files::Handle handle);
  // Closes the kept opening, if any: the next Open opens the file under the name again.
  void Release();

 private:
  platform::FileHandles* files_ = nullptr;
  std::string name_;
  platform::Files::Handle handle_ = platform::Files::kNoHandle;
};

}  // namespace mottario::phrases
