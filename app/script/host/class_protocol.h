// The class procedures' shared part: the gate every message passes, the
// default class procedure, raising script errors in the engine, and object
// values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "class_messages.h"

namespace app::script {

class AScriptObject;

// Script error numbers of the host (string ids of their texts).
constexpr int kErrMethodUnknown = 11009;
constexpr int kErrMessageUnsupported = 11010;
constexpr int kErrNameNotFound = 11026;
constexpr int kErrNoNamedObjectHere = 11007;
constexpr int kErrNoObjectOfClassNamed = 11019;

// 1 when a class procedure may handle the message, 0 when it answers 0 and
// does nothing: no context or slot; 257 and 259 always; an empty slot, a
// wrapper the registry does not keep, or a released wrapper (other than
// 261 and 262) never.
int ScrClassGate(void* context, uint32_t message, void** slot, void* block, int classNumber);
// The class procedure of Window, View, Display and Panel, and the tail of
// every other: the wrapper's dispatcher. 259 finds the name as the running
// script sees it (ScrFindInRunningScript).
uint32_t ScrDefaultClassProc(void* context, uint32_t message, void* slot, void* block);

// Message 259 of a class's own procedure: the object of that class and
// name into *slot, or error 11019. The Application and ApplicationWindow
// are found by their names; classes whose objects live in documents and
// views find nothing until those wrappers exist.
uint32_t ScrFindObjectByName(void* context, int classNumber, void** slot, const char* name);
// A name as the running script sees it: the children and ancestors of the
// Application, which stands for the script's current object while the
// editor names none; else error 11007.
uint32_t ScrFindInRunningScript(void* context, void** slot, const char* name);

// Raises error `number` in the engine whose context a class procedure
// received; the text comes from the program's error texts.
void ScrRaiseError(void* context, int number);
void SetScriptErrorTexts(std::function<std::string(int number)> texts);

// An object value of a wrapper (null: Nothing): the wrapper, tag 32 and
// the identifier entry of its class.
void ScrMakeObjectValue(AScriptObject* wrapper, scriptengine::ScrValueRecord* record);
// A string value made by the engine of `context`.
void ScrMakeStringValue(void* context, const std::string& text, scriptengine::ScrValueRecord* record,
                        bool withTag);
// An array of strings (bounds 0 to count - 1) made by the engine of
// `context`, handed over in the record; nothing is written for no texts.
void ScrMakeStringArrayValue(void* context, const std::vector<std::string>& texts,
                             scriptengine::ScrValueRecord* record);

// The record of the script's variable behind a method argument passed by
// reference; null for an argument passed by value. A class writes that
// record as it would a result of the argument's declared type.
scriptengine::ScrValueRecord* ScrArgumentVariable(scriptengine::ScrValueRecord& argument);
// A numeric argument's value (by value or by reference): integers as they
// are, reals cut towards 0; 0 for anything else.
int64_t ScrArgumentNumber(scriptengine::ScrValueRecord& argument);
// A string argument's text (by value or by reference); "" for anything else.
std::string ScrArgumentText(scriptengine::ScrValueRecord& argument);
// The elements of an array argument as texts, in order (whole numbers in
// decimal, empty elements as ""); false when the argument is no array or
// holds reals, dates or objects.
bool ScrArgumentTexts(scriptengine::ScrValueRecord& argument, std::vector<std::string>* texts);
// Writes text into the variable behind an argument passed by reference,
// freeing the string it held first; false, and nothing written, for an
// argument passed by value.
bool ScrWriteTextArgument(void* context, scriptengine::ScrValueRecord& argument, const std::string& text);

}  // namespace app::script
