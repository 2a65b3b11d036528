// The usage file (.USO): load, validity test, the phrase file's stamp, save.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/run_context.h"

namespace mottario::usage {

using app::RunContext;

struct PhraseFileStamp {
  std::int32_t size = 0;
  std::uint32_t stamp = 0;
};

// Takes the bit set (or ends through FatalError when memory is short), takes the lock that
// keeps other runs of the phrase file waiting until the save, and reads the file.
void LoadUsageTable(RunContext& ctx);
// True unless the stored size, date and time match the phrase file and phraseCount > 0.
bool UsageTableStale(RunContext& ctx);
PhraseFileStamp TakePhraseFileStamp(RunContext& ctx);
// Size of the named file, 0 when it cannot be opened (or an error was pending); a file larger
// than 2^31 - 1 bytes gives 2^31 - 1.
std::int32_t PhraseFileSize(RunContext& ctx, std::string_view name);
void ClearUsedBits(RunContext& ctx);
// Bytes of the bit set that hold phrases: phraseCount / 8 rounded up; 0 for a count of 0 or
// below, and never more than the 65,535 bytes of the bit set, whatever the count.
std::uint16_t UsedBytes(const RunContext& ctx);
// Writes the usage file with the phrase file's date and time; failures are silent.
void SaveUsageTable(RunContext& ctx);
// Writes the table as it stands and lets the lock go, so that other runs of the phrase file
// are not kept waiting while this one waits for keys; SaveUsageTable takes the lock again and
// keeps the marks they made.
void ReleaseUsageLock(RunContext& ctx);
void ReleaseUsageTable(RunContext& ctx);

}  // namespace mottario::usage
