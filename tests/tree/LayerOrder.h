#pragma once

// The layer order of the source folders (docs/ARCHITECTURE.md, "Layers and
// folders") and its check against the includes.

#include <string>
#include <vector>

#include "tests/tree/SourceTree.h"

// The folders, lowest first: a folder includes only itself and the folders before it.
const std::vector<std::string>& LayerOrder();

// Each quoted include of a project folder ("Fennik/…", "painting/…", …) against the
// order; a source file outside every listed folder; Qt headers outside platform/.
std::vector<sTreeProblem> CheckLayerOrder(const std::vector<std::string>& order,
                                          const std::vector<sSourceFile>& files);

// Inside painting/ only the view group (painting/view) includes Fennik/Widgets:
// the painting model stays free of the widget toolkit.
std::vector<sTreeProblem> CheckPaintingWidgetIncludes(const std::vector<sSourceFile>& files);
