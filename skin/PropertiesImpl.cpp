// Sections: the font scale; loading (file, check, pictures, fonts, strings); exchange; the
// listeners.

#include "skin/PropertiesImpl.h"

#include "render/Picture.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Stopwatch.h"
#include "skin/FontDescription.h"
#include "skin/Properties.h"
#include "skin/SkinFormat.h"
#include "skin/SkinListener.h"

#include <algorithm>

using namespace skin_format;

// Reads a compiled skin into memory, checks it, and builds its pictures, fonts and strings at a
// scale picked from the display's dpi. A load runs once, from the second constructor, into an
// object of its own; the header pointer is set as the last step, so a load that stops early leaves
// the object invalid. swap_skin then moves the finished skin into another object, and
// send_reload_skin tells the registered listeners, which stay with the object they registered on.
int font_scale_for_dpi(int logical_dpi)
{
    if (logical_dpi < 192)
        return 0;
    if (logical_dpi < 384)
        return 1;
    return 2;
}

PropertiesImpl::PropertiesImpl(Properties& owner)
    : m_owner(owner)
{
}

// The result of load can be dropped here because m_header stays null unless the whole load
// succeeded, and is_valid reads just that.
PropertiesImpl::PropertiesImpl(Properties& owner, const String& path, int logical_dpi)
    : m_owner(owner)
    , m_path(path)
{
    load(path, logical_dpi);
}

namespace {

// A skin larger than this is not a skin; refusing it keeps a stray file from taking the
// memory of the device.
constexpr uint32_t max_skin_size = 64u << 20;

}

bool PropertiesImpl::load(const String& path, int logical_dpi)
{
    LogStream& log = get_log();
    // These sizes are literals written before the file is opened, so they appear even for a load
    // that fails, and a change to entry_size in SkinFormat.h does not alter them.
    log << "sizeof(Node*4)=" << 8 << "\n";
    log << "sizeof(IntegerNode*4)=" << 32 << "\n";
    log << "sizeof(PointNode*4)=" << 32 << "\n";
    log << "sizeof(Node)=" << 2 << "\n";
    log << "sizeof(IntegerNode)=" << 8 << "\n";
    log << "IntegerNode::Size=" << 8 << "\n";
    log << "sizeof(PointNode)=" << 8 << "\n";
    log << "PointNode::Size=" << 8 << "\n";
    log << "sizeof(ColorNode)=" << 8 << "\n";
    log << "ColorNode::Size=" << 8 << "\n";
    log << "sizeof(StringNode)=" << 4 << "\n";
    log << "StringNode::Size=" << 4 << "\n";
    log << "sizeof(PictureNode)=" << 20 << "\n";
    log << "PictureNode::Size=" << 20 << "\n";

    auto image = std::make_shared<std::vector<uint8_t>>();
    {
        File file(path, File::Read);
        // A file that does not open counts as size 0: it passes the read test below with nothing
        // read and is then turned away, without a log line, by the magic check.
        uint32_t size = file.is_open() ? file.size() : 0;
        if (size > max_skin_size) {
            get_log() << "Error: skin [" << path << "] failed to load\n";
            return false;
        }
        image->resize(size);
        uint32_t read = size ? file.read(image->data(), size) : 0;
        if (read < size) {
            get_log() << "Error: skin [" << path << "] failed to load\n";
            return false;
        }
    }
    if (!has_skin_magic(image->data(), image->size()))
        return false;
    SkinImageLayout layout;
    std::string problem;
    if (!check_skin_image(image->data(), image->size(), layout, problem)) {
        get_log() << "Error: skin [" << path << "] is damaged: " << from_utf8(problem) << "\n";
        return false;
    }
    // Members are filled only after the check has passed, since the reads below follow offsets and
    // counts from the file without bounds tests.
    m_image = image;
    m_string_offsets = std::move(layout.strings);
    m_font_scale = font_scale_for_dpi(logical_dpi);

    Stopwatch lap;
    const uint8_t* bytes = m_image->data();
    uint32_t pictures = read_u32(bytes + 4 * word_picture_count);
    uint32_t fonts = read_u32(bytes + 4 * word_font_count);
    uint32_t strings = read_u32(bytes + 4 * word_string_count);

    // The pictures lie in the skin's own folder: the path up to its last separator.
    size_t separator = path.find_last_of(u"\\/");
    // For "skins\blue\main.bin" the folder is "skins\blue"; a path without a separator gives an
    // empty folder, and picture names are then used as they are.
    String folder = separator == String::npos ? String() : path.substr(0, separator);
    m_pictures.reserve(pictures);
    for (uint32_t i = 0; i < pictures; ++i) {
        String name = read_skin_name(bytes + m_string_offsets[i]);
        SkinPicture picture;
        if (is_safe_picture_name(name)) {
            picture = load_picture_set(folder.empty() ? name : folder + u"\\" + name, m_font_scale);
        } else {
            get_log() << "PropertiesImpl::PropertiesImpl picture name refused {" << name << "}\n";
        }
        picture.shift = 0;
        picture.flag = false;
        Size size = picture.picture->size();
        // Only a picture with both sides zero counts as failed, and a single one ends the whole
        // load.
        if (size.width == 0 && size.height == 0) {
            get_log() << "PropertiesImpl::PropertiesImpl picture failed to load {" << name << "}\n";
            return false;
        }
        get_log() << "PropertiesImpl::PropertiesImpl picture load time=" << lap.lap() << " {" << name << "}\n";
        m_pictures.push_back(std::move(picture));
    }

    m_fonts.reserve(fonts);
    for (uint32_t i = 0; i < fonts; ++i) {
        // The offsets run pictures, fonts, strings: with 3 pictures and 2 fonts, the fonts are
        // entries 3 and 4 and the first string is entry 5.
        FontDescriptor descriptor = parse_font_description(read_skin_name(bytes + m_string_offsets[pictures + i]));
        // Font scales 0, 1 and 2 give factors 1, 2 and 4.
        descriptor.scale = 1 << m_font_scale;
        m_fonts.push_back(make_font(descriptor));
    }

    m_strings.reserve(strings);
    for (uint32_t i = 0; i < strings; ++i)
        m_strings.push_back(read_skin_name(bytes + m_string_offsets[pictures + fonts + i]));

    get_log() << "PropertiesImpl::PropertiesImpl fonts create time=" << lap.lap() << "\n";
    // Points into the buffer that m_image owns, so the two must always change together.
    m_header = bytes;
    return true;
}

// m_owner, m_path and m_listeners are not exchanged. A new member derived from the skin file needs
// a line here, or it would stay behind with the old skin.
void PropertiesImpl::swap_skin(PropertiesImpl& other)
{
    std::swap(m_image, other.m_image);
    std::swap(m_header, other.m_header);
    std::swap(m_pictures, other.m_pictures);
    std::swap(m_fonts, other.m_fonts);
    std::swap(m_strings, other.m_strings);
    std::swap(m_string_offsets, other.m_string_offsets);
    std::swap(m_font_scale, other.m_font_scale);
}

void PropertiesImpl::send_reload_skin()
{
    Stopwatch lap;
    // A listener may remove others (or itself) while it rebuilds; each one still registered
    // when its turn comes is told, in registration order.
    std::vector<SkinListener*> listeners = m_listeners;
    for (SkinListener* listener : listeners) {
        // The pointer is looked up before it is used because a listener removed earlier in this
        // loop may already be destroyed. One added during the loop is not in the copy and is not
        // told.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->on_reload_skin(m_owner);
    }
    get_log() << "PropertiesImpl::send_reload_skin the rest time=" << lap.lap() << "\n";
}

void PropertiesImpl::add_listener(SkinListener* listener)
{
    // Duplicates are not filtered: a listener added twice is told twice per reload, while one
    // remove_listener call drops both entries.
    m_listeners.push_back(listener);
}

void PropertiesImpl::remove_listener(SkinListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void PropertiesImpl::detach_listeners()
{
    // Clears each back pointer before the list is emptied, so properties() on a listener that
    // outlives the owner returns null.
    for (SkinListener* listener : m_listeners)
        listener->m_properties = nullptr;
    m_listeners.clear();
}
