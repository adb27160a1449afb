#pragma once
// Comments as FDF, by way of XFDF: an XFDF text becomes a plain FDF 1.2 file
// with one annotation object per comment, and an FDF file becomes XFDF text
// that the XFDF import reads.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velmor::kommentar_fdf {

// The FDF bytes (Latin-1, every text as a PDF string) of the annotation
// elements of every `annots` element; elements without an FDF subtype are
// left out. FormatFehler for text that is no well-formed XML.
QByteArray xfdfZuFdf(const QString& xfdf, const QString& dokumentName);

// The compact XFDF of the annotations of the file's /FDF dictionary.
// FormatFehler "Keine FDF-Datei" when the bytes do not start with "%FDF",
// "Kein /FDF im Katalog" when the catalog or its /FDF is missing.
QString fdfZuXfdf(const QByteArray& fdf);

// The finite numbers of a text split at runs of commas, semicolons and
// white space; parts that are no number are dropped.
QList<double> _zahlen(const std::optional<QString>& text);
// The text read as one finite number, or none.
std::optional<double> _zahl(const std::optional<QString>& text);
// Rounded to three decimals (as the XFDF numbers, with 1000 for 100).
QString _z(double wert);
QString _array(const QList<double>& zahlen);
// "#RRGGBB" as [r g b] with each component divided by 255; none otherwise.
std::optional<QString> _farbe(const std::optional<QString>& xfdfFarbe);

}  // namespace velmor::kommentar_fdf
