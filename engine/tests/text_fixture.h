// The engine with its built-in text sources, loaded from a sandbox folder;
// helpers that write files, read whole tables and build records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_sandbox.h"
#include "qengine.h"
#include "qengine_text.h"

#define TEXT_FIXTURE_EXPORTS(X)                                                                              \
    X(XOpenTable) X(XCreateTable) X(XCloseTable) X(XDeleteTable) X(XReadFirst) X(XReadNext) X(XInsertRecord) \
    X(XReadMemo) X(XAlterTable) X(XGetPKProperty) X(XIsSupported) X(DataBuffInit) X(DataBuffSetValue)       \
    X(DataBuffGetValuePtr) X(ExtGetFixedFields) X(AllocFixedLengthFieldInfo) X(ReAllocFixedLengthFieldInfo)  \
    X(FreeFixedLengthFieldInfo)

struct TextApi {
#define TEXT_API_MEMBER(name) decltype(&::name) name = nullptr;
    TEXT_FIXTURE_EXPORTS(TEXT_API_MEMBER)
#undef TEXT_API_MEMBER
};

// A value as a test compares it: absent values are nullopt, numbers in %g.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;
inline Cell C(const char* s) { return std::string(s); }
inline const Cell kNone = std::nullopt;

class TextSources : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    static std::string Path(const std::string& name);
    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);

    // Opens a delimited file; the table or null, the result in *status.
    TableHandle* OpenDelimited(const std::string& path, char separator, bool namesLine, int* status,
                               bool oem = false);
    TableHandle* OpenFixed(const std::string& path, const std::vector<FixedLengthFieldRecord>& layout,
                           bool namesLine, int* status);
    TableHandle* CreateDelimited(const std::string& path, const std::vector<FieldDescriptor>& fields,
                                 char separator, bool namesLine, int* status, bool oem = false);
    TableHandle* CreateFixed(const std::string& path, const std::vector<FieldDescriptor>& fields, bool namesLine,
                             int* status);
    // Every record from ReadFirst on, read in calls of `perCall` records.
    std::vector<Row> ReadAll(TableHandle* table, int perCall = 3);
    // Appends one record of the given cells (text converted by the field type
    // on the caller's side: numbers as %g text are parsed here).
    int Insert(TableHandle* table, const Row& cells);

    static FieldDescriptor Field(const char* name, uint32_t type, uint32_t length, uint32_t decimals = 0,
                                 uint32_t startColumn = 0);
    static FixedLengthFieldRecord Layout(const char* name, uint32_t type, uint32_t start, uint32_t width);

    static DataSourceTypeRecord* types_;
    static uint32_t typeCount_;
    static int textType_;
    static int fixedType_;
    static TextApi api_;
    static std::unique_ptr<EngineSandbox> box_;
    static std::string files_;
    std::vector<TableHandle*> open_;
};
