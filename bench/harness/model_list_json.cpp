/*
 * Writes the model list as a JSON array from ModelCount down to 1. Each formula goes out a piece
 * at a time through one JsonTextSink, between quotes written here.
 */
#include "model_list_json.h"

#include <string>

#include "harness_util.h"
#include "search/model_list.h"

namespace velmora::bench {

void WriteModelListJson(Session& s, std::FILE* out) {
    std::fputs("\"models\":[", out);
    const ModelList& l = s.List;
    JsonTextSink formula(out);
    for (int32_t id = l.ModelCount; id >= 1; --id) {
        const auto m = static_cast<size_t>(id);
        // Every object but the first, the newest, is preceded by a comma. When ModelCount is 0 the
        // output is "models":[].
        std::string json = id < l.ModelCount ? "," : "";
        json += "{\"id\":" + std::to_string(id);
        json += ",\"rmse\":" + RealJson(l.ListRMSE[m]);
        json += ",\"metric\":" + RealJson(l.ListMetric[m]);
        json += ",\"formula\":\"";
        std::fputs(json.c_str(), out);
        WriteListModelText(s, id, " \u00B7 ", formula);
        // Finishing after each model keeps a cut-off character from carrying into the next
        // formula.
        formula.Finish();
        std::fputs(("\",\"description\":" + JsonString(l.ListDescription[m]) + "}").c_str(), out);
    }
    std::fputs("]", out);
}

}  // namespace velmora::bench
