"""Draws a played-back screen (vrl.Screen) into a PNG with the PC's sixteen
colours, for looking at pictures away from a terminal. Needs Pillow
(Debian: python3-pil); the block and shade characters are drawn as the PC
draws them rather than taken from a font."""

from __future__ import annotations

from PIL import Image, ImageDraw, ImageFont

# ANSI order: black red green brown blue magenta cyan grey, then bright.
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
CW, CH = 9, 16
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def render(screen, path, rows=25, cols=80, scale=1):
    img = Image.new("RGB", (cols * CW, rows * CH))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 14)
    for r in range(1, rows + 1):
        for c in range(1, cols + 1):
            ch = screen.chars[r][c]
            a = screen.attrs[r][c]
            fg, bg = PALETTE[a.fg], PALETTE[a.bg]
            x, y = (c - 1) * CW, (r - 1) * CH
            d.rectangle([x, y, x + CW - 1, y + CH - 1], fill=bg)
            if ch == " ":
                continue
            if ch == "█":
                d.rectangle([x, y, x + CW - 1, y + CH - 1], fill=fg)
            elif ch == "▀":
                d.rectangle([x, y, x + CW - 1, y + CH // 2 - 1], fill=fg)
            elif ch == "▄":
                d.rectangle([x, y + CH // 2, x + CW - 1, y + CH - 1], fill=fg)
            elif ch == "▌":
                d.rectangle([x, y, x + CW // 2 - 1, y + CH - 1], fill=fg)
            elif ch == "▐":
                d.rectangle([x + CW // 2, y, x + CW - 1, y + CH - 1], fill=fg)
            elif ch in "░▒▓":
                density = {"░": 1, "▒": 2, "▓": 3}[ch]
                for py in range(CH):
                    for px in range(CW):
                        if density == 2:
                            on = (px + py) % 2 == 0
                        elif density == 1:
                            on = px % 4 == (py % 2) * 2 and py % 2 == 0 or (px % 4 == 2 and py % 4 == 2)
                        else:
                            on = not (px % 4 == (py % 2) * 2 and py % 2 == 0 or (px % 4 == 2 and py % 4 == 2))
                        if on:
                            d.point((x + px, y + py), fill=fg)
            else:
                d.text((x, y), ch, font=font, fill=fg)
    if scale != 1:
        img = img.resize((img.width * scale, img.height * scale), Image.NEAREST)
    img.save(path)
