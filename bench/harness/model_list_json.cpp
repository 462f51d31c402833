#include "model_list_json.h"

#include "harness_util.h"
#include "search/model_list.h"

namespace velmora::bench {

std::string ModelListJson(Session& s) {
    std::string json = "\"models\":[";
    const ModelList& l = s.List;
    for (int32_t id = l.ModelCount; id >= 1; --id) {
        if (id < l.ModelCount) json += ",";
        const auto m = static_cast<size_t>(id);
        json += "{\"id\":" + std::to_string(id);
        json += ",\"rmse\":" + RealJson(l.ListRMSE[m]);
        json += ",\"metric\":" + RealJson(l.ListMetric[m]);
        json += ",\"formula\":" + JsonString(ListModelText(s, id, " \u00B7 "));
        json += ",\"description\":" + JsonString(l.ListDescription[m]) + "}";
    }
    json += "]";
    return json;
}

}  // namespace velmora::bench
