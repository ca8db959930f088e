#pragma once

// The animation side of a view: holds layer animations by key and, at render time, combines the
// view's values with the running animations into what is drawn. Owned by its view (which it refers
// back to without owning); main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"
#include "kit/ui/LayerAnimation.h"

namespace kit {

class Timer;
class View;

// What the layer shows at one moment.
struct LayerPresentation {
    Point position;
    Rect bounds;
    double opacity = 1;
    Transform3D transform;
    std::optional<Color> backgroundColor;
    // The point of the bounds (as fractions of its size) that sits at `position` and that the
    // transform turns about; views keep it at the centre, animations may move it.
    Point anchorPoint{0.5, 0.5};
};

class Layer : public std::enable_shared_from_this<Layer> {
  public:
    static std::shared_ptr<Layer> create(View& view);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Adds a copy of `animation` under `key`, replacing (and stopping, unfinished) the one there.
    // An empty key adds it anonymously. A begin time of 0 becomes the current time.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // True while some animation still changes what is drawn at `time`.
    bool isAnimating(double time) const;

    // The 3-D transform; the view's affine transform is its planar part.
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& transform);

    // The model values of the view with every animation applied at `time`.
    LayerPresentation presentation(double time) const;
    // Key paths that animations asked for but that are not drawn (kept and reported here).
    const std::vector<std::string>& unsupportedKeyPaths() const { return unsupportedKeyPaths_; }

  private:
    friend class View;
    explicit Layer(View& view) : view_(&view) {}

    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
        std::shared_ptr<Timer> endTimer;
        // An animation kept after it ended has reported its stop already.
        bool stopReported = false;
    };

    LayerPresentation modelPresentation() const;
    void applyAnimation(const Animation& animation, double parentTime,
                        LayerPresentation& state) const;
    void scheduleEnd(Entry& entry);
    void animationEnded(const std::shared_ptr<Animation>& animation);
    // Stops an entry already taken out of the list; reports it unfinished.
    void stopEntry(Entry entry);
    void noteKeyPaths(const Animation& animation);

    // Safe because the view owns this layer and clears the pointer in its destructor.
    View* view_;
    Transform3D transform_;
    std::vector<Entry> animations_;  // in the order added
    std::vector<std::string> unsupportedKeyPaths_;
    uint64_t anonymousCount_ = 0;
};

}  // namespace kit
