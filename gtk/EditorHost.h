// What a panel of the editor window needs from the window: the editor screen it shows, and whether
// a task is running. Panels call the editor's operations; what those change reaches the views
// through the screen's signals (see ViewController), which each view subscribes to for itself.
#pragma once

#include <utility>

#include "app/Widgets.h"

namespace ardeno {
class ViewController;
}

namespace ardeno::gtk {

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual ViewController& editor() = 0;
    // The film panel's operation has ended: the film panel and what the window shows of the film
    // choice follow. (The film panel has no signals of its own yet.)
    virtual void refresh() = 0;
    // True while the progress overlay runs a task: nothing may start.
    virtual bool busy() const = 0;
};

// An observer of a model for as long as this lives; the model must outlive it.
class Subscription {
public:
    Subscription() = default;
    Subscription(Observable& model, Observable::Observer observer)
        : model_(&model), token_(model.addObserver(std::move(observer))) {}
    Subscription(Subscription&& other) noexcept
        : model_(std::exchange(other.model_, nullptr)), token_(other.token_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            model_ = std::exchange(other.model_, nullptr);
            token_ = other.token_;
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (model_) model_->removeObserver(token_);
        model_ = nullptr;
    }

private:
    Observable* model_ = nullptr;
    int token_ = 0;
};

}  // namespace ardeno::gtk
