#pragma once
// The feedback screens' texts (the "UMFeedbackLocalizable" table, whose
// keys are the English texts) and pictures (a bundle file when there is
// one, else drawn here).
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

std::string UMFeedbackText(const std::string& key);
std::shared_ptr<platform::gfx::Image> UMFeedbackPicture(const std::string& name);
