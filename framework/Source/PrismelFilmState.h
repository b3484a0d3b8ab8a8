// The part of the application state the film lookup groups read when they are made: which film,
// at which strength, and which film the next list thumbnail shows. The application's delegate
// implements it; the engine never reaches into the application itself.
#pragma once

#include <string>
#include <utility>

namespace prismel {

class PrismelFilmState {
public:
    virtual ~PrismelFilmState() = default;

    // An empty name and a number of 0 (false) both mean "not set".
    virtual std::string filterName() const = 0;
    virtual void setFilterName(std::string name) = 0;
    virtual std::string filterNameThumbnail() const = 0;
    virtual void setFilterNameThumbnail(std::string name) = 0;
    // Strengths in tenths: 10 is the film's own table, 0 the base table.
    virtual int filterMix() const = 0;
    virtual bool filterIsCamera() const = 0;
    virtual int filterMixCamera() const = 0;
};

// A plain in-memory state, for tests and tools that run the groups without the application.
class PrismelFilmStateValues final : public PrismelFilmState {
public:
    std::string filterName() const override { return filterName_; }
    void setFilterName(std::string name) override { filterName_ = std::move(name); }
    std::string filterNameThumbnail() const override { return filterNameThumbnail_; }
    void setFilterNameThumbnail(std::string name) override { filterNameThumbnail_ = std::move(name); }
    int filterMix() const override { return filterMix_; }
    void setFilterMix(int tenths) { filterMix_ = tenths; }
    bool filterIsCamera() const override { return filterIsCamera_; }
    void setFilterIsCamera(bool value) { filterIsCamera_ = value; }
    int filterMixCamera() const override { return filterMixCamera_; }
    void setFilterMixCamera(int tenths) { filterMixCamera_ = tenths; }

private:
    std::string filterName_;
    std::string filterNameThumbnail_;
    int filterMix_ = 0;
    bool filterIsCamera_ = false;
    int filterMixCamera_ = 0;
};

}  // namespace prismel
