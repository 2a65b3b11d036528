/*
 * Owns at most one open handle: Open hands out the kept one or replaces it, Adopt takes over one
 * opened elsewhere, and both close an earlier opening through Release, as the destructor does.
 */
#include "phrases/kept_index.h"

#include <utility>

namespace mottario::phrases {

KeptIndex::KeptIndex(KeptIndex&& other) noexcept
    : files_(other.files_),
      name_(std::move(other.name_)),
      handle_(std::exchange(other.handle_, platform::Files::kNoHandle)) {}

KeptIndex& KeptIndex::operator=(KeptIndex&& other) noexcept {
  if (this != &other) {
    Release();
    files_ = other.files_;
    name_ = std::move(other.name_);
    // The other object gives up its handle, so that its destructor does not close the one now held
    // here.
    handle_ = std::exchange(other.handle_, platform::Files::kNoHandle);
  }
  return *this;
}

platform::Files::Handle KeptIndex::Open(platform::FileHandles& files, std::string_view name) {
  if (handle_ != platform::Files::kNoHandle && files_ == &files && name_ == name)
    return handle_;
  Release();
  // Read only: a read-only index is as good as any.
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle != platform::Files::kNoHandle) {
    files_ = &files;
    name_ = name;
    handle_ = handle;
  }
  return handle;
}

void KeptIndex::Adopt(platform::FileHandles& files, std::string_view name,
                      platform::Files::Handle handle) {
  // Closes what was kept before, so the handle passed in must not be the one already kept.
  Release();
  files_ = &files;
  name_ = name;
  handle_ = handle;
}

void KeptIndex::Release() {
  // Without a kept handle files_ may still be null, so this test comes before its use.
  if (handle_ == platform::Files::kNoHandle)
    return;
  // Closing a file opened for reading tells nothing the run needs: the pending error stays.
  const platform::ErrorScope quiet(*files_);
  files_->Close(handle_);
  handle_ = platform::Files::kNoHandle;
}

}  // namespace mottario::phrases
