// An application outside the tree, built against the installed Velmo package: it reads JSON with
// the installed JSON library, creates an ad view (its first request waits for a run loop this
// program never runs) and prints what it got.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "adclient/core/VelmoView.h"
#include "json/CJSONDeserializer.h"

namespace {

class ConsumerDelegate : public velmo::VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "package-consumer"; }
    std::optional<std::string> adserverEndpoint() override { return "http://127.0.0.1:9/"; }
};

}  // namespace

int main() {
    auto parsed = velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(
        R"({"package": "Velmo"})");
    const kit::Value* package = parsed ? parsed->get("package") : nullptr;
    if (!package || !package->isString()) {
        std::fprintf(stderr, "the JSON library read nothing\n");
        return 1;
    }
    auto delegate = std::make_shared<ConsumerDelegate>();
    auto view = velmo::VelmoView::requestAdWithDelegate(delegate);
    kit::Rect frame = view->frame();
    std::printf("%.*s %s: a %gx%g view\n", int(package->asString().size()),
                package->asString().data(), velmo::VelmoView::version().c_str(), frame.size.width,
                frame.size.height);
    return 0;
}
