// What a run checks of its outputs on disk, before it draws (the folders, -n, an output that
// is one of its inputs, what killed jobs left) and frame by frame (--skip-existing, --claim).
#pragma once

#include "render/frame_files.h"
#include "render/render_options.h"

#include <memory>
#include <optional>
#include <string>

// True for a folder on disk (or a link to one).
bool isFolder(const std::string& path);

// Every output's folder exists; else why not.
std::optional<std::string> checkOutputFolders(const RenderOptions& options);
// -n: no existing file is replaced, so the run stops before it draws anything.
std::optional<std::string> refuseExisting(const RenderOptions& options);
// An output that is one of the run's inputs (a texture in the folder textures, the --pose or
// --keys file), under its own name or another (a link), is refused before anything is drawn:
// the run would write over what it reads.
std::optional<std::string> refuseInputsAsOutputs(const RenderOptions& options, const std::string& textures);
// --unclaim-stale's markers of jobs that are gone, and with --skip-existing or --claim the
// temporaries killed writers left, removed and counted on standard error; the first failure.
std::optional<std::string> clearStaleFiles(const RenderOptions& options);

// Why a frame of the list is not drawn in this run.
enum class Turn { Draw, Done, Taken };
Turn takeFrame(const RenderOptions& options, long frame, std::shared_ptr<FrameClaim>& claim, std::string& error,
               long& broken);
