/*
 * Looks up every source text under the one shared catalogue context.
 */
#include "job_text.h"

#include <QCoreApplication>

namespace slidora {

QString Tr(const char* sourceText) {
    return QCoreApplication::translate(kTranslationContext, sourceText);
}

}  // namespace slidora
