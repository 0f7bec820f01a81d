/*
 * Turns the line-based text description of a type library into a TypeLibrary. Each line is split
 * by Tokenize and walked with a Tokens cursor. Parser remembers which block (enum, record,
 * interface or coclass) is open and adds each member line to the item of that kind declared last.
 * Any Fail thrown on the way is caught in ParseTypeLibDescription, which prefixes the source name
 * and Parser::line. User type names and the interface names listed by classes are checked only
 * after the whole text is read, so they may be used before they are declared.
 */
#include "platform/com/typelib_text.h"

#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/com/variant.h"

namespace platform::com {
namespace {

struct BuiltinType {
  const char* name;
  VARTYPE vt;
};
// Names are matched case-sensitively, so "Long" becomes a user type. ReadType treats vt 0 as "no
// match", so no entry may map to 0. DescribeType reads the table the other way round.
constexpr BuiltinType kBuiltins[] = {
    {"long", VT_I4},      {"uint", VT_UINT},   {"uchar", VT_UI1},    {"char", VT_I1},
    {"uint16", VT_UI2},   {"bool", VT_BOOL},   {"single", VT_R4},    {"double", VT_R8},
    {"BSTR", VT_BSTR},    {"LPSTR", VT_LPSTR}, {"VARIANT", VT_VARIANT}, {"LONG_PTR", VT_I8},
    {"OLE_HANDLE", VT_UI8},
};

// This is the only exception ParseTypeLibDescription catches; any other exception passes through
// to its caller.
class Fail : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits one line into words, quoted texts (kept with their quotes) and the punctuation ( ) , ->
std::vector<std::string> Tokenize(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A '#' starts a comment only outside quotes, because the quote branch below consumes any '#'
    // inside a text.
    if (c == '#') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      // The token keeps its opening quote but not its closing one. A backslash keeps the next
      // character literally, so the text "a\"b" yields the token "a"b with a single leading quote.
      std::string s = "\"";
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        s += line[i++];
      }
      if (i >= line.size()) throw Fail("unterminated text");
      ++i;
      out.push_back(s);
    } else if (c == '(' || c == ')' || c == ',' || c == '*' || c == '=') {
      out.emplace_back(1, c);
      ++i;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '>') {
      out.emplace_back("->");
      i += 2;
    } else if (c == '[') {
      const size_t end = line.find(']', i);
      if (end == std::string_view::npos) throw Fail("missing ']'");
      out.emplace_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      // A word runs up to whitespace, one of ()*,=" or #, or an arrow. A lone '-' or '@' does not
      // end it, so "-5" and "@4" each stay one token, while "BSTR*" splits into "BSTR" and "*".
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
             std::string_view("()*,=\"#").find(line[i]) == std::string_view::npos &&
             !(line[i] == '-' && i + 1 < line.size() && line[i + 1] == '>'))
        ++i;
      out.emplace_back(line.substr(start, i - start));
    }
  }
  return out;
}

class Tokens {
 public:
  explicit Tokens(std::vector<std::string> t) : t_(std::move(t)) {}
  bool Done() const { return i_ >= t_.size(); }
  // At the end of the line this returns an empty string, so comparing with it is always safe and
  // never matches a keyword.
  const std::string& Peek() const {
    static const std::string empty;
    return Done() ? empty : t_[i_];
  }
  std::string Next(const char* what) {
    if (Done()) throw Fail(std::string("missing ") + what);
    return t_[i_++];
  }
  // The expected token doubles as the "missing ..." text when the line runs out.
  void Expect(const char* tok) {
    const std::string got = Next(tok);
    if (got != tok) throw Fail(std::string("expected '") + tok + "', found '" + got + "'");
  }
  bool Accept(const char* tok) {
    if (Peek() != tok) return false;
    ++i_;
    return true;
  }
  // Called after the last expected token, so that trailing words are an error instead of being
  // ignored.
  void End() {
    if (!Done()) throw Fail("unexpected '" + Peek() + "'");
  }

 private:
  std::vector<std::string> t_;
  size_t i_ = 0;
};

GUID ReadGuid(Tokens& t) {
  const std::string s = t.Next("identifier");
  const auto g = ParseGuid(s);
  // Only braced text is accepted, even where ParseGuid itself would succeed.
  if (!g || s.front() != '{') throw Fail("bad identifier '" + s + "'");
  return *g;
}

std::string ReadText(Tokens& t) {
  const std::string s = t.Next("text");
  if (s.empty() || s.front() != '"') throw Fail("expected a quoted text, found '" + s + "'");
  // Tokenize already dropped the closing quote, so cutting the opening one leaves the bare text.
  return s.substr(1);
}

long long ReadNumber(const std::string& s) {
  long long v = 0;
  // "0x1F" gives 31. A plain "0x" is not treated as hex, and then fails because the "x" is left
  // unread. Hex numbers cannot carry a sign.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* b = s.data() + (hex ? 2 : 0);
  const char* e = s.data() + s.size();
  // The sign is handled here and the digits are parsed on their own. "-12" reads 12 and returns
  // -12, while a lone "-" leaves b == e and fails.
  const bool neg = !hex && b < e && *b == '-';
  if (neg) ++b;
  auto [p, ec] = std::from_chars(b, e, v, hex ? 16 : 10);
  // Overflow of long long, stray characters and empty digits all fail. Callers then cast the value
  // to their narrower field types.
  if (ec != std::errc() || p != e || b == e) throw Fail("bad number '" + s + "'");
  return neg ? -v : v;
}

void ReadVersion(const std::string& s, std::uint16_t& major, std::uint16_t& minor) {
  // "1.0" gives major 1 and minor 0. With "1.2.3" the minor part "2.3" is not a number and fails.
  const size_t dot = s.find('.');
  if (dot == std::string::npos) throw Fail("bad version '" + s + "'");
  major = static_cast<std::uint16_t>(ReadNumber(s.substr(0, dot)));
  minor = static_cast<std::uint16_t>(ReadNumber(s.substr(dot + 1)));
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string ReadName(Tokens& t, const char* what) {
  std::string s = t.Next(what);
  if (!IsIdentifier(s)) throw Fail(std::string("bad ") + what + " '" + s + "'");
  return s;
}

class Parser {
 public:
  TypeLibrary lib;
  // User types are checked once the whole file is read, so a type may be used before it is declared.
  std::vector<std::pair<size_t, std::string>> userTypes;
  // This counts every physical line from 1, blank and comment lines included.
  // ParseTypeLibDescription reads it when reporting an error.
  size_t line = 0;

  TypeRef ReadType(Tokens& t) {
    TypeRef r;
    const std::string name = ReadName(t, "type");
    for (const auto& b : kBuiltins)
      if (name == b.name) r.vt = b.vt;
    if (!r.vt) {
      r.vt = VT_USERDEFINED;
      r.userType = name;
      userTypes.emplace_back(line, name);
    }
    // A '*' must follow the type name, since the tokenizer splits it off as its own token.
    r.pointer = t.Accept("*");
    return r;
  }

  void Member(Tokens& t, InterfaceDesc& itf) {
    FuncDesc f;
    f.name = ReadName(t, "member name");
    const std::string kind = t.Next("kind");
    if (kind == "method") f.kind = InvokeKind::Method;
    else if (kind == "get") f.kind = InvokeKind::PropertyGet;
    else if (kind == "put") f.kind = InvokeKind::PropertyPut;
    else throw Fail("kind must be method, get or put, not '" + kind + "'");
    f.dispid = static_cast<DISPID>(ReadNumber(t.Next("dispatch id")));
    // Slots follow line order inside the block: the first member gets 1, the next 2, and so on.
    f.slot = static_cast<std::uint16_t>(itf.funcs.size() + 1);
    if (t.Accept("(")) {
      if (!t.Accept(")")) {
        do {
          ParamDesc p;
          // Without a bracketed direction, the parameter keeps its default flag of [in].
          const std::string& dir = t.Peek();
          if (dir == "[in]") p.flags = PARAMFLAG_FIN;
          else if (dir == "[out]") p.flags = PARAMFLAG_FOUT;
          else if (dir == "[in,out]") p.flags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
          else if (!dir.empty() && dir.front() == '[') throw Fail("unknown parameter direction " + dir);
          if (!dir.empty() && dir.front() == '[') t.Next("direction");
          p.type = ReadType(t);
          p.name = ReadName(t, "parameter name");
          if ((p.flags & PARAMFLAG_FOUT) && !p.type.pointer) throw Fail("out parameter " + p.name + " must be a pointer");
          for (const auto& q : f.params)
            if (NamesEqual(q.name, p.name)) throw Fail("parameter " + p.name + " given twice");
          f.params.push_back(std::move(p));
        } while (t.Accept(","));
        t.Expect(")");
      }
    }
    // The result becomes a last parameter named "result", always a pointer and flagged out and
    // retval. This puts it after the listed parameters, as FuncDesc expects.
    if (t.Accept("->")) {
      ParamDesc r;
      r.name = "result";
      r.type = ReadType(t);
      r.type.pointer = true;
      r.flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
      f.params.push_back(std::move(r));
    }
    if (t.Accept("help")) f.help = ReadText(t);
    t.End();
    // A put needs at least one parameter, its value, and no result. A get needs a result unless
    // its interface is a dispinterface.
    if (f.kind == InvokeKind::PropertyPut && (f.Retval() || f.params.empty()))
      throw Fail("put " + f.name + " takes its value as last parameter and has no result");
    if (f.kind == InvokeKind::PropertyGet && !f.Retval() && !(itf.flags & IFACE_DISPINTERFACE))
      throw Fail("get " + f.name + " needs a result");
    // A get and a put may share one dispatch id and one name. "Speed get 5 -> long" then "Speed
    // put 5 (long v)" passes; the same put with id 6 fails as a duplicate member.
    for (const auto& g : itf.funcs) {
      if (g.dispid == f.dispid && g.kind == f.kind) throw Fail("dispatch id " + std::to_string(f.dispid) + " of " + f.name + " already used by " + g.name);
      if (NamesEqual(g.name, f.name) && (g.kind == f.kind || g.dispid != f.dispid))
        throw Fail("member " + f.name + " given twice");
    }
    itf.funcs.push_back(std::move(f));
  }

  void Parse(std::string_view text) {
    enum class Block { None, Enum, Record, Interface, CoClass } block = Block::None;
    bool haveLibrary = false;
    size_t start = 0;
    // Using <= still reads a last line that has no newline. A text ending in '\n' yields one more
    // empty line, which is skipped.
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view raw = text.substr(start, nl - start);
      start = nl + 1;
      ++line;
      Tokens t(Tokenize(raw));
      if (t.Done()) continue;
      const std::string head = t.Peek();
      // While a block is open, every non-empty line is one of its members until a line holding
      // only "end".
      if (block != Block::None) {
        if (head == "end") {
          t.Next("end");
          t.End();
          block = Block::None;
          continue;
        }
        switch (block) {
          case Block::Enum: {
            EnumMember m;
            m.name = ReadName(t, "enumeration member");
            t.Expect("=");
            m.value = static_cast<std::int32_t>(ReadNumber(t.Next("value")));
            t.End();
            // back() is valid because a block is opened only right after its item has been pushed.
            lib.enums.back().members.push_back(std::move(m));
            break;
          }
          case Block::Record: {
            FieldDesc f;
            f.name = ReadName(t, "field name");
            f.type = ReadType(t);
            const std::string at = t.Next("offset");
            // The offset must be written as '@' followed by a number, as in "@4".
            if (at.size() < 2 || at[0] != '@') throw Fail("expected @offset, found '" + at + "'");
            f.offset = static_cast<std::uint32_t>(ReadNumber(at.substr(1)));
            t.End();
            auto& rec = lib.records.back();
            // Fields must be listed in strictly increasing offset order.
            if (!rec.fields.empty() && f.offset <= rec.fields.back().offset) throw Fail("field " + f.name + " does not follow the previous one");
            // A record or enumeration field counts as one byte here. A field of size s at offset o
            // must satisfy o + s <= the record's size.
            const ULONG size = f.type.vt == VT_USERDEFINED ? 1 : VarTypeSize(f.type.vt);
            if (size == 0 || f.offset + size > rec.size) throw Fail("field " + f.name + " lies outside the record");
            rec.fields.push_back(std::move(f));
            break;
          }
          case Block::Interface: Member(t, lib.interfaces.back()); break;
          case Block::CoClass: {
            CoClassInterface ci;
            ci.name = ReadName(t, "interface name");
            // Flags may come in any order; repeating one changes nothing.
            while (!t.Done()) {
              const std::string flag = t.Next("flag");
              if (flag == "default") ci.flags |= IMPLTYPE_DEFAULT;
              else if (flag == "source") ci.flags |= IMPLTYPE_SOURCE;
              else throw Fail("unknown flag '" + flag + "'");
            }
            lib.coclasses.back().interfaces.push_back(std::move(ci));
            break;
          }
          case Block::None: break;
        }
        continue;
      }
      // The keyword is already held in head, so this just moves past it.
      t.Next("keyword");
      if (head == "library") {
        if (haveLibrary) throw Fail("second library line");
        haveLibrary = true;
        lib.name = ReadName(t, "library name");
        lib.libid = ReadGuid(t);
        ReadVersion(t.Next("version"), lib.major, lib.minor);
        while (!t.Done()) {
          const std::string k = t.Next("attribute");
          if (k == "lcid") lib.lcid = static_cast<LCID>(ReadNumber(t.Next("locale")));
          else if (k == "help") lib.help = ReadText(t);
          else throw Fail("unknown library attribute '" + k + "'");
        }
      } else if (!haveLibrary) {
        throw Fail("the description begins with its library line");
      } else if (head == "import") {
        ImportDesc i;
        // The file name is taken as written, without any check.
        i.file = t.Next("file");
        i.libid = ReadGuid(t);
        ReadVersion(t.Next("version"), i.major, i.minor);
        t.End();
        lib.imports.push_back(std::move(i));
      } else if (head == "enum") {
        EnumDesc e;
        e.name = ReadName(t, "enumeration name");
        e.guid = ReadGuid(t);
        t.End();
        CheckNew(e.name);
        lib.enums.push_back(std::move(e));
        block = Block::Enum;
      } else if (head == "record") {
        RecordDesc r;
        r.name = ReadName(t, "record name");
        r.guid = ReadGuid(t);
        t.Expect("size");
        r.size = static_cast<std::uint32_t>(ReadNumber(t.Next("size")));
        t.Expect("align");
        r.alignment = static_cast<std::uint16_t>(ReadNumber(t.Next("alignment")));
        t.End();
        if (r.size == 0 || r.alignment == 0 || r.size % r.alignment) throw Fail("record " + r.name + ": size must be a multiple of its alignment");
        CheckNew(r.name);
        lib.records.push_back(std::move(r));
        block = Block::Record;
      } else if (head == "interface" || head == "dispinterface") {
        InterfaceDesc i;
        i.name = ReadName(t, "interface name");
        i.iid = ReadGuid(t);
        // Both interface forms get IDispatch as their base; "dual" also adds the automation and
        // dispatchable flags.
        i.base = "IDispatch";
        i.flags = head == "dispinterface" ? IFACE_DISPINTERFACE : 0;
        while (!t.Done()) {
          const std::string k = t.Next("attribute");
          if (k == "dual") i.flags |= IFACE_DUAL | IFACE_OLEAUTOMATION | IFACE_DISPATCHABLE;
          else if (k == "help") i.help = ReadText(t);
          else throw Fail("unknown interface attribute '" + k + "'");
        }
        // Checked before the push, so the new item cannot find itself. Names must be unique across
        // records, enumerations, interfaces and classes together.
        CheckNew(i.name);
        lib.interfaces.push_back(std::move(i));
        block = Block::Interface;
      } else if (head == "coclass") {
        CoClassDesc c;
        c.name = ReadName(t, "class name");
        c.clsid = ReadGuid(t);
        while (!t.Done()) {
          const std::string k = t.Next("attribute");
          if (k == "help") c.help = ReadText(t);
          else if (k == "noncreatable") c.canCreate = false;
          else throw Fail("unknown class attribute '" + k + "'");
        }
        CheckNew(c.name);
        lib.coclasses.push_back(std::move(c));
        block = Block::CoClass;
      } else {
        throw Fail("unknown keyword '" + head + "'");
      }
    }
    if (block != Block::None) throw Fail("missing 'end'");
    // This is reached only when the text has nothing but blank or comment lines.
    if (!haveLibrary) throw Fail("no library line");
    // A user type must name a record or an enumeration; interface names are not accepted as types.
    // line is reset so the message points at the first bad use.
    for (const auto& [l, name] : userTypes) {
      if (!lib.FindRecord(name) && !lib.FindEnum(name)) {
        line = l;
        throw Fail("unknown type '" + name + "'");
      }
    }
    // This check runs after the loop, so its message carries the number of the text's last line.
    for (const auto& c : lib.coclasses)
      for (const auto& i : c.interfaces)
        if (!lib.FindInterface(i.name)) throw Fail("class " + c.name + " lists unknown interface " + i.name);
  }

  void CheckNew(const std::string& name) {
    if (lib.FindRecord(name) || lib.FindEnum(name) || lib.FindInterface(name) || lib.FindCoClass(name))
      throw Fail("'" + name + "' declared twice");
  }
};

}  // namespace

std::optional<TypeLibrary> ParseTypeLibDescription(std::string_view text, const std::string& source, std::string* error) {
  Parser p;
  try {
    p.Parse(text);
  } catch (const Fail& f) {
    // *error is set only on failure and only when the pointer is given; p.line is still the line
    // on which the Fail was thrown.
    if (error) *error = source + ":" + std::to_string(p.line) + ": " + f.what();
    return std::nullopt;
  }
  return std::move(p.lib);
}

// Built-in types are spelled from the table, and user types by their name. A vt missing from the
// table gives userType as it stands. A pointer adds "*", as in "long*".
std::string DescribeType(const TypeRef& t) {
  std::string s = t.userType;
  if (t.vt != VT_USERDEFINED)
    for (const auto& b : kBuiltins)
      if (b.vt == t.vt) s = b.name;
  return t.pointer ? s + "*" : s;
}

}  // namespace platform::com
