#include "fx/effect.h"

void fxReadParams(cEffectParams* table, cTag* tag, cDemoHost* host)
{
    if (!table || !table->params || !tag)
        return;
    for (uint32_t i = 0; i < table->count; ++i) {
        cEffectParam* p = table->params[i];
        if (!p || !p->name || !tag->findParam(p->name))
            continue;
        switch (p->type) {
        case FX_PARAM_TEXTURE:
        case FX_PARAM_CAMERA: {
            const char* text = nullptr;
            tag->getString(p->name, &text);
            if (!host || !text)
                break;
            if (p->type == FX_PARAM_TEXTURE)
                p->value.texture = host->getTexture(text);
            else
                p->value.camera = host->getCamera(text);
            break;
        }
        case FX_PARAM_VEC4:
            tag->getVec4(p->name, &p->value.v4);
            break;
        case FX_PARAM_VEC3:
            tag->getVec3(p->name, &p->value.v3);
            break;
        case FX_PARAM_INTEGER:
            tag->getInt(p->name, &p->value.i);
            break;
        case FX_PARAM_BOOLEAN: {
            int32_t flag = 0;
            tag->getInt(p->name, &flag);
            p->value.b = flag != 0;
            break;
        }
        case FX_PARAM_FLOAT:
            tag->getFloat(p->name, &p->value.f);
            break;
        default:
            break;
        }
    }
}
