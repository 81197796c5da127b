// The scene importer's file access: every file it opens beside the model
// goes through OpenModelReference; the first refusal is kept for the message.
#pragma once

#include "parsers/model_references.h"

#include <assimp/IOSystem.hpp>

#include <string>

class ModelFolderIO : public Assimp::IOSystem {
public:
    ModelFolderIO(const ModelFolder& folder, ReferenceForm form) : folder_(folder), form_(form) {}

    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
    void Close(Assimp::IOStream* file) override;

    // The first reference refused, and why (None when none was).
    LoadFault refusal() const { return refusal_; }
    const std::string& refusedName() const { return refusedName_; }

private:
    const ModelFolder& folder_;
    ReferenceForm form_;
    mutable LoadFault refusal_ = LoadFault::None;
    mutable std::string refusedName_;
};
