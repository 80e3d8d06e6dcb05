/*
 * Runs the form conversion with one services object, which the callback for resolving variables
 * shares by reference, so that object must live until ConvertForm returns.
 */
#include "kld_convert.h"

#include "app_state.h"
#include "kld_form_services.h"
#include "kld_variables.h"
#include "platform/win_module.h"
#include "view_context.h"

namespace kldimport {

kldform::FormConversion KldConvertForm(kldform::AKcfForm& form, DocumentRecord* doc,
                                       const ExpressionSettingsRecord* settings) {
    KldDocumentServices services(doc, settings, app::App().languageCode);
    return kldform::ConvertForm(form, services, [&services](kldform::AKcfForm& f) {
        KldResolveVariables(f, services, GetModuleHandleA(nullptr), app::AppGetOwnerWindow());
    });
}

}  // namespace kldimport
