// Engine field descriptors for a run's result columns and a form's columns,
// and the conversion of one result row into a record buffer.
#pragma once

#include <vector>

#include "driver_interface.h"
#include "form_column.h"
#include "ixf_result_constructor.h"

namespace lqkld_driver {

// Descriptors for the result's columns: 0, -1025 without a valid result,
// -17 without a supported column.
int DescribeResult(const lqkld::AKccIxfResultConstructor* result, std::vector<FieldDescriptor>& fields);
// Descriptors for a form's columns: 0, -1038 for a data type above 6, -17
// without a described column.
int DescribeForm(const std::vector<kldform::FormColumn>& columns, std::vector<FieldDescriptor>& fields);
// Copies descriptors into a fixed block for the table handle (null when none or no memory).
FieldDescriptor* FixedDescriptors(const std::vector<FieldDescriptor>& fields);

// Converts a row into the record buffer: 0, -2000, -1005.
int ConvertRow(const lqkld::LqkldRow& row, const FieldDescriptor* fields, uint32_t count, uint32_t extraBytes,
               uint32_t size, void* buffer);

}  // namespace lqkld_driver
