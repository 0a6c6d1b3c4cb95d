/*
 * Turns the registered classes into the two listings, text and JSON. Both public functions take
 * the same path: class names in the order the table gives them, then each class's rows by index,
 * with one helper for a row's default as text and another for the whole row as a JSON object.
 * Those two helpers switch over the same kinds separately, so a kind added to one has to be added
 * to the other. A kind that neither knows is shown as an output: "(output)" in text, no "default"
 * in JSON.
 */
#include "render/cli/class_listing.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace refhost {

namespace {

using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRow;

std::string defaultText(const KivoParamRow& row) {
    char text[96];
    switch (row.kind) {
        case KivoParamKind::Int:
            return std::to_string(row.intDefault);
        case KivoParamKind::Bool:
            return row.intDefault ? "true" : "false";
        case KivoParamKind::Float:
        case KivoParamKind::TextureFloat:
            // %g keeps six significant digits, so 0.1 stored as a float prints as 0.1 and not as
            // 0.100000001.
            std::snprintf(text, sizeof text, "%g", row.floatDefault);
            return text;
        case KivoParamKind::Texture:
            // Each %g takes at most 13 characters, so four of them with brackets and separators
            // need about 60 of the 96.
            std::snprintf(text, sizeof text, "[%g, %g, %g, %g]", row.colorDefault.r,
                          row.colorDefault.g, row.colorDefault.b, row.colorDefault.alpha);
            return text;
        case KivoParamKind::Plugin:
            std::snprintf(text, sizeof text, "none (interface 0x%llx)",
                          static_cast<unsigned long long>(row.pluginType));
            return text;
        default:
            return "(output)";
    }
}

nlohmann::ordered_json rowAsJson(const KivoParamRow& row) {
    nlohmann::ordered_json out;
    out["name"] = row.name;
    out["kind"] = KivoUtils::kindName(row.kind);
    switch (row.kind) {
        case KivoParamKind::Int:
            out["default"] = row.intDefault;
            break;
        case KivoParamKind::Bool:
            // The comparison makes this a JSON boolean; the stored integer itself would be listed
            // as 0 or 1.
            out["default"] = row.intDefault != 0;
            break;
        case KivoParamKind::Float:
        case KivoParamKind::TextureFloat:
            out["default"] = row.floatDefault;
            break;
        case KivoParamKind::Texture:
            out["default"] = {row.colorDefault.r, row.colorDefault.g, row.colorDefault.b,
                              row.colorDefault.alpha};
            break;
        case KivoParamKind::Plugin: {
            char id[32];
            std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(row.pluginType));
            // The null says that no plug-in is set by default; the interface goes in as a
            // hexadecimal string, in the same form as in the text listing.
            out["default"] = nullptr;
            out["interface"] = id;
            break;
        }
        default:
            break;
    }
    if (row.hasDescription) out["description"] = row.description;
    return out;
}

}  // namespace

std::string describeClasses(const ClassTable& classes) {
    std::ostringstream out;
    for (const std::string& name : classes.classNames()) {
        out << "class " << name << "\n";
        const KivoUtils::KivoParameterListDesc* rows = classes.parameterRows(name);
        // A class whose rows are null still gets its heading line, with nothing under it.
        for (int i = 0; rows && i < rows->rowCount(); ++i) {
            const KivoParamRow& row = *rows->row(i);
            out << "  " << row.name << "  " << KivoUtils::kindName(row.kind) << "  "
                << defaultText(row);
            if (row.hasDescription) out << "  \"" << row.description << "\"";
            out << "\n";
        }
    }
    return out.str();
}

std::string describeClassesAsJson(const ClassTable& classes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& name : classes.classNames()) {
        nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
        const KivoUtils::KivoParameterListDesc* rows = classes.parameterRows(name);
        for (int i = 0; rows && i < rows->rowCount(); ++i) {
            parameters.push_back(rowAsJson(*rows->row(i)));
        }
        // A braced list of string-and-value pairs becomes a JSON object, not an array; a class
        // without rows has an empty "parameters" array.
        list.push_back({{"name", name}, {"parameters", parameters}});
    }
    // Texts from a plug-in need not be UTF-8; they are shown with replacement characters.
    return nlohmann::ordered_json{{"classes", list}}.dump(
               2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
}

}  // namespace refhost
