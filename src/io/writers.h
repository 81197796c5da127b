// The "save obj." command: "object.asc", then "object.3ds".
#pragma once

struct Program;

void SaveObject(Program& program);
