/*
 * Writes JSON stores and guards their reading by scanning the raw bytes before a parser sees them.
 * Both scanners skip strings and count brackets without matching their kinds, so judging validity
 * is left to the parser. The ranges that the split returns point into the caller's text, which
 * must outlive them.
 */
#include "kern/json_ablage.h"

#include "kern/atomar_schreiben.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velmor::json_ablage {

using Json = nlohmann::ordered_json;

QString speicherDatei(const QString& ordner, const QString& name) {
    return QDir(ordner.isEmpty() ? Einstellungen::instanz().ordner() : ordner).filePath(name);
}

void speicherSchreiben(const QString& pfad, bool unlesbar, const Json& inhalt, const QString& fehlerText) {
    if (!QDir().mkpath(QFileInfo(pfad).absolutePath()))
        throw ZustandsFehler(fehlerText);
    // This must come before the write: if the move fails, the throw leaves the unreadable file
    // where it is.
    if (unlesbar && dateiBeiseiteLegen(pfad).isEmpty())
        throw ZustandsFehler(fehlerText);
    // One line without indentation; invalid UTF-8 becomes the replacement character, where the
    // default handler would throw.
    const std::string text = inhalt.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!ganzeDateiSchreiben(pfad, QByteArrayView(text.data(), qsizetype(text.size()))))
        throw ZustandsFehler(fehlerText);
}

ArrayTeile arrayTeilen(QByteArrayView text) {
    ArrayTeile aus;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto leer = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    leer();
    if (i >= n || text[i] != '[')
        return aus;
    ++i;
    while (true) {
        leer();
        if (i >= n)
            return aus;
        if (text[i] == ']') {
            ++i;
            leer();
            aus.ganz = i == n;
            return aus;
        }
        if (text[i] == ',' && !aus.elemente.isEmpty()) {
            ++i;
            continue;
        }
        const qsizetype anfang = i;
        int tiefe = 0;
        bool inText = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (inText) {
                // Skips the escaped character, so \" does not end the string. A backslash as the
                // last byte leaves i at n + 1, which the i > n test below catches.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inText = false;
                continue;
            }
            if (c == '"')
                inText = true;
            else if (c == '{' || c == '[') {
                // The outer array is not counted, so an element may itself nest 32 levels; the
                // 33rd bracket ends the whole split, keeping the elements found so far.
                if (++tiefe > hoechsteTiefe)
                    return aus;
            } else if (c == '}' || c == ']') {
                if (tiefe == 0)
                    break;
                if (--tiefe == 0) {
                    ++i;
                    break;
                }
            } else if (c == ',' && tiefe == 0)
                break;
        }
        if (tiefe != 0 || inText || i > n || i == anfang)
            return aus;
        aus.elemente << text.sliced(anfang, std::min(i, n) - anfang);
    }
}

bool tiefeHoechstens(QByteArrayView text, int grenze) {
    int tiefe = 0;
    bool inText = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            // With `grenze` 2, [[1]] passes and [[[1]]] fails at its third bracket.
            if (++tiefe > grenze)
                return false;
        } else if (c == '}' || c == ']') {
            --tiefe;
        }
    }
    return true;
}

Json lesen(QByteArrayView text, int grenze) {
    if (!tiefeHoechstens(text, grenze))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace velmor::json_ablage
