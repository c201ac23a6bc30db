// model_reader.h - model files read in a process of their own.
//
// Assimp parses many formats, and some hostile or broken files make it
// crash, abort or loop for ever. readModel() runs cModelScene::load (with
// its data-file reader, budgets and checks) in a child process and receives
// the scene over a socket, so that a file that brings the reader down, or
// that takes longer than `timeoutSeconds`, is refused with one reason while
// the player goes on. The child is forked on first use and kept for the
// next files; after a failure the next call starts a new one. It shares the
// working folder, reads the files itself and prints the data-file lookup's
// lines on standard output as the player would.
//
// The child is the reader program, tessary-model-reader, started afresh
// where it is found (beside this library, beside the player, or where the
// player's effect libraries are installed); elsewhere (a test program that
// links the readers in) it is a fork of this process.
//
// One call at a time (calls are serialised), from any thread. When no
// process can be started the model is refused: it is never read in this
// process.
#pragma once
#include <memory>
#include <string>

#include "model_scene.h"

constexpr double MODEL_READ_SECONDS = 20.0;

// The reader program's file name, and what it runs: the requests that come
// on socket `fd`, one after another, until the socket closes.
constexpr const char* MODEL_READER_PROGRAM = "tessary-model-reader";
[[noreturn]] void serveModelRequests(int fd);

std::unique_ptr<cModelScene> readModel(const std::string& name, const cModelLimits& limits, std::string* error,
                                       double timeoutSeconds = MODEL_READ_SECONDS);

// Ends the read under way, if any (from any thread): its reader process is
// stopped and the read refused, at once rather than at the time limit.
void abandonModelRead();

// How many models were asked for, in all (for tests: a file not read again).
uint64_t modelReadCount();
// Test seam: the reader program to start (empty: the one found as above).
// The reader running now is stopped.
void setModelReaderProgram(const std::string& program);

// The scene as bytes and back (what crosses the socket). fromBytes checks
// every length against what is left and every index against its mesh; null
// for bytes that do not make a scene.
std::string sceneToBytes(const cModelScene& scene);
std::unique_ptr<cModelScene> sceneFromBytes(const std::string& bytes);
