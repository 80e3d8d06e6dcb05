// Variables named in a form's text ("&REGION"): found in the final text,
// the page footing and the breaks' texts, answered by the user, and
// written into the text in place of their tokens.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "form_model.h"
#include "form_services.h"

namespace kldform {

// Block kinds of an occurrence: 0 final text, 1 page footing, 2 x level
// and 2 x level + 1 the heading and footing of the break of that level.
struct FormVariableOccurrence {
    int kind = 0;
    FormTextLine* line = nullptr;
};

struct FormVariableScan {
    // Names without their "&", in byte order.
    std::vector<std::string> names;
    // From the token as written ("&REGION") to its lines.
    std::map<std::string, std::vector<FormVariableOccurrence>> occurrences;
};

// Whether the token (with its "&") is a variable; "&CALCn" of a usable
// calculation is not, and is recorded in the form's calcFields.
bool IsFormVariableToken(AKcfForm& form, const FormString& token, FormDocumentServices& services);

// Collects the variables of the scanned blocks.
FormVariableScan CollectFormVariables(AKcfForm& form, FormDocumentServices& services);

// Writes each variable's value into its lines, whole tokens only.
void SubstituteFormVariables(const FormVariableScan& scan,
                             const std::function<std::string(const std::string& name)>& valueOf);

// Collects, asks `answer` for the values (false: cancelled, the text keeps
// its tokens) and substitutes.
using FormVariableAnswer = std::function<bool(const std::vector<std::string>& names,
                                              std::map<std::string, std::string>& values)>;
void ResolveFormVariables(AKcfForm& form, FormDocumentServices& services, const FormVariableAnswer& answer);

}  // namespace kldform
