#pragma once
// The file a benchmark works on: the first readable of its candidates (an
// environment variable naming another file comes first), read once.

#include "gemeinsam/testhilfe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <tuple>

namespace velmor::bench {

struct DateiVorlage {
    QByteArray pdf;
    QString pfad;
};

// Empty bytes and path when no candidate can be read.
inline DateiVorlage dateiVorlage(const QStringList& kandidaten) {
    DateiVorlage v;
    if (auto datei = test::ersteLesbareDatei(kandidaten))
        std::tie(v.pdf, v.pfad) = *datei;
    return v;
}

}  // namespace velmor::bench
