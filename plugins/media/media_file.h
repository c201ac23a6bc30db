// media_file.h - the data files the media readers read: the player's
// data-file lookup (cDataFile: the folder by extension under data/, nothing
// but regular files) with a size budget that is checked before anything is
// read, so a file over it is never loaded into memory.
//
// openMediaFile(name, budget, error) gives the whole file as a stream, or
// null with *error set to a short reason for the log ("not found or empty",
// "is N bytes, over the budget of M"). The lookup prints its own "load[...]"
// line (and its "file not found" line) on standard output as every data file
// does, unless `quiet` is set and there is no file at all (a file a model
// may name, looked for by its reader).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"

std::unique_ptr<cStream> openMediaFile(const std::string& name, uint64_t budget, std::string* error,
                                       bool quiet = false);

// Whether a data name resolves into the given folder of data/ (for example
// "scenes/"), and the name to ask the lookup for so that it does: the name
// itself when its extension already picks that folder, else the folder put
// in front. False for a name that would land elsewhere or is too long.
bool dataNameIn(const std::string& name, const char* folder, std::string* lookupName);
