// The registry of script wrappers: which wrappers are live and which
// program objects they stand for, the object numbers (801 on, never given
// twice) by which the engine names them in resolved members, and the
// wrappers the engine still holds after the program let them go.
#pragma once

#include <cstdint>
#include <string>

namespace app::script {

class AScriptObject;

constexpr uint32_t kFirstObjectNumber = 801;
// Numbers are 16 bits: past this one a wrapper gets no number at all, so a
// number never comes to name a second wrapper.
constexpr uint32_t kLastObjectNumber = 0xFFFF;

// Registers a wrapper (attached under its parent first unless it stands
// for itself) and gives it the next object number. The registry owns it
// from here on: ScrReleaseWrapper or ScrClearRegistry deletes it.
void ScrRegisterWrapper(AScriptObject* wrapper, bool standsAlone);
// Unregisters and deletes the wrapper, or, while the engine still counts
// references to it, marks it released: the engine's last drop deletes it.
// False when it is not live.
bool ScrReleaseWrapper(AScriptObject* wrapper);
// A program object that goes releases its wrapper through this (nothing
// when it has none); the registry then forgets the object.
bool ScrReleaseWrapperOfObject(const void* programObject);
// A document or view torn down whole: every wrapper under `root` goes with
// it, the deepest first, then `root` itself, each as ScrReleaseWrapper
// does. Wrappers of program objects that outlive the tear-down are
// released by their owners before this (or through
// ScrReleaseWrapperOfObject, which then finds nothing).
void ScrReleaseWrapperTree(AScriptObject* root);
// Called for every wrapper that leaves the registry, before it is detached
// or deleted (the document's set of changed scripts forgets it here).
using ScrWrapperGoneHook = void (*)(AScriptObject* wrapper);
void ScrSetWrapperGoneHook(ScrWrapperGoneHook hook);
// Whether the registry knows the wrapper: live, or released and still held
// by the engine.
bool ScrWrapperKept(const AScriptObject* wrapper);
bool ScrWrapperLive(const AScriptObject* wrapper);
uint32_t ScrWrapperNumber(const AScriptObject* wrapper);
AScriptObject* ScrWrapperByNumber(uint32_t number);
AScriptObject* ScrWrapperOfObject(const void* programObject);
// Called by the base dispatcher when a released wrapper's last engine
// reference goes: the registry forgets and deletes it.
void ScrForgetReleasedWrapper(AScriptObject* wrapper);
// The engine-wide Application wrapper, which every name lookup ends with
// (null: none).
void ScrSetApplicationWrapper(AScriptObject* wrapper);
AScriptObject* ScrApplicationWrapper();
// Deletes every wrapper and empties the maps; numbers keep growing.
void ScrClearRegistry();

// Rewrites a name for use as a storage name: each of : \ ' ( ) ! @ # $ % ^ /
// becomes "A3Q47" and its position in that list. Answers the number of
// replacements, or -1 when the name grew past 80 characters.
int ScrEscapeName(std::string& name);

}  // namespace app::script
